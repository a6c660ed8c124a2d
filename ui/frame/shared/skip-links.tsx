import { focusById, mainContentId, promptFieldId } from "./skip-targets";
import "./skip-links.css";

/**
 * The first stops of the Tab key: past the sidebar's links and chats straight
 * to the prompt (on the Workspace page) or to the page itself. Buttons, not
 * fragment links, since the router owns the address fragment. Both sit out of
 * the frame's grid, drawn fixed above the window's top edge.
 */
export function SkipLinks({ toPrompt }: { toPrompt: boolean }) {
  return (
    <>
      {toPrompt ? (
        <button type="button" className="kavri-button kavri-skip-link" onClick={() => focusById(promptFieldId)}>
          Skip to prompt
        </button>
      ) : null}
      <button type="button" className="kavri-button kavri-skip-link" onClick={() => focusById(mainContentId)}>
        Skip to main content
      </button>
    </>
  );
}
