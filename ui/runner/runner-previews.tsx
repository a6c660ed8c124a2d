import { useEffect, useState } from "react";
import { awaitDisplay } from "./display-readiness";
import { previewAddress } from "./preview-document";

/**
 * The code is the frame's whole document. Without allow-same-origin it runs
 * in an opaque origin: no access to this page, its storage or its bridge (the
 * preview page's own policy repeats the sandbox, however it is loaded).
 */
export const HTML_PREVIEW_SANDBOX = "allow-scripts allow-forms allow-modals allow-popups allow-pointer-lock";

export function HtmlPreview({ code }: { code: string }) {
  return (
    <iframe
      className="kavri-runner-frame"
      title="Kavri runner preview"
      sandbox={HTML_PREVIEW_SANDBOX}
      src={previewAddress(code)}
      referrerPolicy="no-referrer"
    />
  );
}

/** The run's graphical display, shown once its address answers (or after 45 s anyway). */
export function GuiPreview({ address }: { address: string }) {
  const [readyAddress, setReadyAddress] = useState<string | null>(null);
  useEffect(() => awaitDisplay(address, () => setReadyAddress(address)), [address]);
  if (readyAddress !== address) {
    return <div className="kavri-runner-waiting kavri-runner-gui-waiting">Starting GUI...</div>;
  }
  // Another origin on loopback; sandboxed like the HTML preview (an opaque
  // origin that can neither steer this window nor open others).
  return (
    <iframe
      className="kavri-runner-frame"
      title="Kavri GUI preview"
      src={address}
      sandbox="allow-scripts allow-forms allow-pointer-lock"
      referrerPolicy="no-referrer"
    />
  );
}
