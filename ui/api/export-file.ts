import { hasShell, invoke } from "./bridge";
import { failureMessage } from "./error-contract";
import { requestFile } from "./request";

/** How saving ended: saved by the shell, downloaded by the browser, or cancelled in the save dialog. */
export interface ExportOutcome {
  savedTo?: string;
  downloadedAs?: string;
  cancelled?: boolean;
}

const saveFailure = "The export could not be saved.";
const objectAddressLifetimeMs = 60_000;

interface ShellSaveAnswer {
  saved_to?: unknown;
  cancelled?: unknown;
}

/**
 * The file name of an attachment answer (`filename*=UTF-8''…` before
 * `filename="…"`), or "" when it names none. Only the last path part is
 * kept, so a name cannot lead the download elsewhere.
 */
export function attachmentFileName(disposition: string | null): string {
  if (!disposition) return "";
  const encoded = /filename\*\s*=\s*(?:UTF-8|utf-8)''([^;]+)/.exec(disposition);
  let name = "";
  if (encoded) {
    try {
      name = decodeURIComponent(encoded[1].trim());
    } catch {
      // A badly encoded name falls back to the plain one.
    }
  }
  if (!name) {
    const plain = /filename\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^;\s]+))/.exec(disposition);
    name = plain ? (plain[1]?.replace(/\\(.)/g, "$1") ?? plain[2] ?? "") : "";
  }
  return name.split(/[\\/]/).pop()?.trim() ?? "";
}

async function saveThroughShell(path: string, suggestedName: string): Promise<ExportOutcome> {
  let answer: ShellSaveAnswer | null;
  try {
    answer = await invoke<ShellSaveAnswer | null>("save_export", { path, suggested_name: suggestedName });
  } catch (failure) {
    throw new Error(failureMessage(failure, saveFailure), { cause: failure });
  }
  if (answer?.cancelled === true) return { cancelled: true };
  if (typeof answer?.saved_to === "string" && answer.saved_to !== "") return { savedTo: answer.saved_to };
  throw new Error(saveFailure);
}

async function downloadInBrowser(path: string, suggestedName: string): Promise<ExportOutcome> {
  const { body, headers } = await requestFile(path);
  const name = attachmentFileName(headers.get("Content-Disposition")) || suggestedName;
  const address = URL.createObjectURL(body);
  const link = document.createElement("a");
  link.href = address;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  // Some browsers read the file after the click has returned; a minute later
  // the download has its bytes and the address can go.
  window.setTimeout(() => URL.revokeObjectURL(address), objectAddressLifetimeMs);
  return { downloadedAs: name };
}

/**
 * Saves the backend's answer to `path` (an `/export?…` path) as a file. In
 * the desktop shell the user picks the place in the system's save dialog;
 * in a browser the file is downloaded. Throws an error whose message says why
 * it failed: the backend's detail or the shell's own words.
 */
export function saveExport(path: string, suggestedName: string): Promise<ExportOutcome> {
  return hasShell() ? saveThroughShell(path, suggestedName) : downloadInBrowser(path, suggestedName);
}
