// The HTML preview's document: the code as written, with one policy in front
// that keeps it from talking to anything. The sandbox already gives it an
// opaque origin (no storage, no bridge); this also keeps its requests off
// the backend, which listens on the same loopback the page may reach.
//
// It is not an inline srcdoc frame: that would inherit this page's policy,
// whose script hashes refuse the document's own scripts. The preview page
// (public/runner-preview.html) is served with a policy of its own and writes
// the document it finds in its address's fragment.

export const PREVIEW_POLICY = "connect-src 'none'; form-action 'none'";

const policyTag = `<meta http-equiv="Content-Security-Policy" content="${PREVIEW_POLICY}">`;

const leadingDoctype = /^\s*<!doctype[^>]*>/i;

/** After a leading doctype, so the document keeps its standards mode. */
export function previewDocument(code: string): string {
  const doctype = leadingDoctype.exec(code);
  if (!doctype) return `${policyTag}${code}`;
  return `${doctype[0]}${policyTag}${code.slice(doctype[0].length)}`;
}

/** The preview frame's address: the preview page, carrying the document in its fragment. */
export const PREVIEW_PAGE = "runner-preview.html";

export function previewAddress(code: string): string {
  return `${PREVIEW_PAGE}#${encodeURIComponent(previewDocument(code))}`;
}
