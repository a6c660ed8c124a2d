import { jsonBody, request } from "./request";

// The backend only wipes when the request carries this exact phrase.
const WIPE_CONFIRMATION = "DPDJZ EXQHP";

/** Deletes every profile, chat and memory on this machine. */
export async function wipeAllLocalData(): Promise<void> {
  await request<unknown>("/admin/reset/all", {
    method: "POST",
    body: jsonBody({ confirmation: WIPE_CONFIRMATION }),
  });
}
