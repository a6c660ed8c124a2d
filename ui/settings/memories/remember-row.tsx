import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { BookmarkPlus, UserRound } from "lucide-react";
import { useMemo, useState } from "react";
import { addMemory, forgetMemory, memoriesQuery, memoryKeys } from "../../api/memories";
import { EmptyState } from "../../frame/shared/empty-state";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import { SettingsRow } from "../shared/settings-row";
import { manualMemories } from "./manual-memories";
import { MemoryCard } from "./memory-card";
import "../shared/card-list.css";
import "./remember-row.css";

/** Manual memories of the current profile: add one, see them, forget one. */
export function RememberRow() {
  const queryClient = useQueryClient();
  const currentUserId = useUiStateStore((state) => state.currentUserId);
  const hasProfile = currentUserId !== "";
  const [text, setText] = useState("");

  const memories = useQuery({
    ...memoriesQuery(currentUserId),
    enabled: hasProfile,
    staleTime: 5_000,
    retry: 1,
    refetchOnWindowFocus: false,
  });
  const shown = useMemo(() => manualMemories(memories.data), [memories.data]);

  const add = useMutation({
    mutationFn: async ({ userId, memoryText }: { userId: string; memoryText: string }) => {
      if (userId === "") throw new Error("Select a profile before saving memory.");
      await addMemory(userId, memoryText);
    },
    onSuccess: (_answer, { userId }) => {
      setText("");
      void queryClient.invalidateQueries({ queryKey: memoryKeys.ofProfile(userId) });
    },
  });

  const forget = useMutation({
    mutationFn: async ({ userId, memoryId }: { userId: string; memoryId: string }) => {
      if (userId === "") throw new Error("Select a profile before deleting memory.");
      await forgetMemory(userId, memoryId);
    },
    onSuccess: (_answer, { userId }) => void queryClient.invalidateQueries({ queryKey: memoryKeys.ofProfile(userId) }),
  });

  const trimmed = text.trim();
  return (
    <SettingsRow
      label="Remember"
      description="Create and remove manual memories for the current profile."
      variant="block"
      control={
        <div className="kavri-remember">
          <div className="kavri-remember-compose">
            <input
              className="kavri-input"
              aria-label="Memory text"
              placeholder={hasProfile ? "Remember this across chats" : "Select a profile first"}
              value={text}
              onChange={(event) => setText(event.target.value)}
            />
            <button
              type="button"
              className="kavri-button kavri-button-primary"
              disabled={!hasProfile || trimmed === "" || add.isPending}
              onClick={() => add.mutate({ userId: currentUserId, memoryText: trimmed })}
            >
              <BookmarkPlus size={14} aria-hidden="true" />
              {add.isPending ? "Saving..." : "Remember"}
            </button>
          </div>
          {!hasProfile ? (
            <EmptyState
              icon={<UserRound size={20} strokeWidth={1.75} />}
              title="No profile selected"
              description="Switch to a profile to view and add memories."
            />
          ) : shown.length === 0 ? (
            <EmptyState
              icon={<BookmarkPlus size={20} strokeWidth={1.75} />}
              title="No memories yet"
              description="Add a fact above and Kavri Vude will recall it across chats for this profile."
            />
          ) : (
            <ul className="kavri-card-list kavri-memory-list" aria-label="Memories">
              {shown.map((memory) => (
                <MemoryCard
                  key={memory.memory_id}
                  text={memory.memory}
                  forgetDisabled={forget.isPending}
                  onForget={() => forget.mutate({ userId: currentUserId, memoryId: memory.memory_id })}
                />
              ))}
            </ul>
          )}
        </div>
      }
    />
  );
}
