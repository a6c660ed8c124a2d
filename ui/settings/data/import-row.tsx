import { useQueryClient } from "@tanstack/react-query";
import { FileUp, Upload } from "lucide-react";
import { useRef, useState, type ChangeEvent, type FormEvent } from "react";
import { importChats, type ImportTarget } from "../../api/chat-import";
import { failureMessage } from "../../api/error-contract";
import { profileKeys } from "../../api/profiles";
import { isBackendReady } from "../../api/status";
import { threadHistoryKeys } from "../../api/thread-history";
import { threadKeys } from "../../api/threads";
import { profileNameProblem, trimmedProfileName } from "../../frame/profiles/profile-name-rules";
import { visibleProfiles } from "../../frame/profiles/visible-profiles";
import { useProfileList } from "../../frame/status/frame-queries";
import { useUiStateStore } from "../../frame/store/ui-state-store";
import { ChoiceButtons } from "../shared/choice-buttons";
import { SettingsRow } from "../shared/settings-row";
import { useSettingsStatus } from "../settings-queries";
import { importedText } from "./import-texts";
import { TransferNoticeLine, type TransferNotice } from "./transfer-notice";
import "./data-transfer.css";

type ImportDestination = "profile" | "new-profile";

const destinations = [
  { value: "profile" as const, label: "Into this profile" },
  { value: "new-profile" as const, label: "As a new profile" },
];

/**
 * "Import": a JSON export file into the current profile or into a new one.
 * The file goes to the backend as it is; the page never reads it, as it can
 * be large. With no profile current, only a new profile can take it.
 */
export function ImportRow() {
  const queryClient = useQueryClient();
  const currentUserId = useUiStateStore((state) => state.currentUserId);
  const backendReady = isBackendReady(useSettingsStatus().data);
  const profiles = useProfileList().data;
  const chooser = useRef<HTMLInputElement>(null);
  const [file, setFile] = useState<File | null>(null);
  const [chosenDestination, setDestination] = useState<ImportDestination>("profile");
  const [name, setName] = useState("");
  const [pending, setPending] = useState(false);
  const [notice, setNotice] = useState<TransferNotice | null>(null);
  const hasProfile = currentUserId !== "";
  const destination = hasProfile ? chosenDestination : "new-profile";

  const chooseFile = (event: ChangeEvent<HTMLInputElement>) => {
    setFile(event.target.files?.[0] ?? null);
    setNotice(null);
  };

  const target = (): ImportTarget | string => {
    if (destination === "profile") return { kind: "profile", userId: currentUserId };
    const taken = visibleProfiles(profiles).map((profile) => profile.user_id);
    return profileNameProblem(name, taken) || { kind: "new-profile", name: trimmedProfileName(name) };
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (file === null || pending) return;
    const chosen = target();
    if (typeof chosen === "string") {
      setNotice({ tone: "failure", text: chosen });
      return;
    }
    setPending(true);
    setNotice(null);
    try {
      const answer = await importChats(file, chosen);
      setNotice({ tone: "success", text: importedText(answer) });
      setFile(null);
      setName("");
      if (chooser.current) chooser.current.value = "";
      void queryClient.invalidateQueries({ queryKey: profileKeys.all });
      void queryClient.invalidateQueries({ queryKey: threadKeys.ofProfile(answer.user_id) });
      void queryClient.invalidateQueries({ queryKey: threadHistoryKeys.ofProfile(answer.user_id) });
    } catch (failure) {
      setNotice({ tone: "failure", text: failureMessage(failure, "The import failed.") });
    } finally {
      setPending(false);
    }
  };

  return (
    <SettingsRow
      label="Import"
      description="Adds chats from a Kavri Vude JSON export, or from a conversations.json exported by another chat service."
      variant="block"
      control={
        <form className="kavri-transfer" onSubmit={submit}>
          <div className="kavri-transfer-controls">
            <input
              ref={chooser}
              type="file"
              accept=".json,application/json"
              hidden
              aria-label="Export file to import"
              onChange={chooseFile}
            />
            <button type="button" className="kavri-button" onClick={() => chooser.current?.click()}>
              <FileUp size={14} aria-hidden="true" />
              Choose file…
            </button>
            <p className="kavri-transfer-file">{file ? file.name : "No file chosen"}</p>
          </div>
          <div className="kavri-transfer-controls">
            {hasProfile ? (
              <ChoiceButtons
                label="Import destination"
                choices={destinations}
                value={destination}
                onChoose={setDestination}
              />
            ) : (
              <p className="kavri-transfer-hint">No profile is selected: the chats go into a new profile.</p>
            )}
            {destination === "new-profile" ? (
              <input
                className="kavri-input"
                aria-label="New profile name"
                placeholder="my_profile"
                value={name}
                onChange={(event) => setName(event.target.value)}
                autoComplete="off"
                spellCheck={false}
              />
            ) : null}
            <button
              type="submit"
              className="kavri-button kavri-button-primary"
              disabled={!backendReady || file === null || pending}
            >
              <Upload size={14} aria-hidden="true" />
              {pending ? "Importing..." : "Import"}
            </button>
          </div>
          <TransferNoticeLine notice={notice} />
        </form>
      }
    />
  );
}
