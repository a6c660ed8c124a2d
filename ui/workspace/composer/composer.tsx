import { useUiStateStore } from "../../frame/store/ui-state-store";
import type { WorkspaceChat } from "../page/use-workspace-chat";
import { chatUsesTools, useWorkspacePageStore, useWorkspacePageStoreApi } from "../page/workspace-page-store";
import type { RunEntryPoints } from "../run/use-run-entry-points";
import { AttachmentList } from "./attachment-list";
import { AttachmentMenu } from "./attachment-menu";
import { ContextMeterButton } from "./context-meter-button";
import { PromptField } from "./prompt-field";
import { ReasoningMenu } from "./reasoning-menu";
import { RunButtons } from "./run-buttons";
import { ToolsMenu } from "./tools-menu";
import { useComposerMenus } from "./use-composer-menus";
import "./composer.css";

interface ComposerProps {
  chat: WorkspaceChat;
  runs: RunEntryPoints;
}

/** The prompt with its attachments, the context meter, the menus and the run buttons. */
export function Composer({ chat, runs }: ComposerProps) {
  const promptText = useWorkspacePageStore((state) => state.promptText);
  const attachments = useWorkspacePageStore((state) => state.attachments);
  const isStreaming = useUiStateStore((state) => state.isStreaming);
  const toolsChoice = useWorkspacePageStore((state) => state.toolsChoice);
  const pageStore = useWorkspacePageStoreApi();
  const { openMenu, toggleMenu, closeMenu } = useComposerMenus();

  const hasContent = promptText.trim() !== "" || attachments.length > 0;
  const canSend = hasContent && !isStreaming && chat.status.canStartVude && !runs.sendPending;

  function send() {
    if (!canSend) return;
    void runs.send(promptText, attachments);
  }

  return (
    <div className="vude-composer">
      <AttachmentList />
      <PromptField placeholder={chat.status.composerPlaceholder} onSubmit={send} />
      <div className="vude-action-row">
        <ContextMeterButton chat={chat} compactPending={runs.compactPending} onCompact={() => void runs.compact()} />
        <div className="vude-action-buttons">
          <AttachmentMenu
            open={openMenu === "attachments"}
            onToggle={() => toggleMenu("attachments")}
            onClose={closeMenu}
            supportsImages={chat.supportsImages}
          />
          <ToolsMenu
            open={openMenu === "tools"}
            onToggle={() => toggleMenu("tools")}
            onClose={closeMenu}
            modelChosen={chat.effectiveModel !== ""}
            supportsTools={chat.supportsTools}
            useTools={chatUsesTools(toolsChoice, chat)}
            onChange={(useTools) =>
              pageStore.getState().setToolsChoice({ userId: chat.userId, threadId: chat.threadId, useTools })
            }
          />
          {chat.reasoningSelectorShown && (
            <ReasoningMenu
              open={openMenu === "reasoning"}
              onToggle={() => toggleMenu("reasoning")}
              onClose={closeMenu}
              options={chat.reasoningOptions}
              activeMode={chat.effectiveReasoningMode}
              note={chat.reasoningNote}
            />
          )}
          <RunButtons canSend={canSend} onSend={send} stopPending={runs.stopPending} onStop={() => void runs.stop()} />
        </div>
      </div>
    </div>
  );
}
