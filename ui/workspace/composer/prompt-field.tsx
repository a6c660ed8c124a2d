import { useEffect, useRef, type KeyboardEvent } from "react";
import { promptFieldId } from "../../frame/shared/skip-targets";
import { useWorkspacePageStore, useWorkspacePageStoreApi } from "../page/workspace-page-store";
import "./prompt-field.css";

interface PromptFieldProps {
  placeholder: string;
  /** Enter alone sends; Enter with a modifier, or while composing text, does not. */
  onSubmit: () => void;
}

/** The prompt text area; a quote moves the focus into it. */
export function PromptField({ placeholder, onSubmit }: PromptFieldProps) {
  const pageStore = useWorkspacePageStoreApi();
  const promptText = useWorkspacePageStore((state) => state.promptText);
  const promptFocusCount = useWorkspacePageStore((state) => state.promptFocusCount);
  const field = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    if (promptFocusCount > 0) field.current?.focus();
  }, [promptFocusCount]);

  function onKeyDown(event: KeyboardEvent<HTMLTextAreaElement>) {
    if (event.key !== "Enter" || event.shiftKey || event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.nativeEvent.isComposing) return;
    event.preventDefault();
    onSubmit();
  }

  return (
    <textarea
      ref={field}
      id={promptFieldId}
      className="vude-prompt"
      rows={3}
      placeholder={placeholder}
      value={promptText}
      onChange={(event) => pageStore.getState().setPromptText(event.target.value)}
      onKeyDown={onKeyDown}
      aria-label="Prompt"
    />
  );
}
