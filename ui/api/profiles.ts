import { queryOptions } from "@tanstack/react-query";
import { pathSegment } from "./encoding";
import { jsonBody, request } from "./request";

/** A local profile; records with an empty or missing `user_id` are ignored by readers. */
export interface ProfileRecord {
  user_id: string;
  /** "password" for a protected profile; anything else is passwordless. */
  protection: string;
  /** Missing counts as false. */
  locked?: boolean;
}

/**
 * What a password field sends: the trimmed text, or null when nothing was
 * typed, never an empty string.
 */
export function passwordField(typed: string | null): string | null {
  const trimmed = typed?.trim() ?? "";
  return trimmed === "" ? null : trimmed;
}

export function listProfiles(): Promise<ProfileRecord[]> {
  return request<ProfileRecord[]>("/users");
}

export const profileKeys = {
  all: ["users"] as const,
};

export function profilesQuery() {
  return queryOptions({ queryKey: profileKeys.all, queryFn: listProfiles });
}

/** Creates a profile named by the trimmed name; a null or blank password makes it passwordless. */
export function createProfile(name: string, password: string | null): Promise<ProfileRecord> {
  return request<ProfileRecord>("/users", {
    method: "POST",
    body: jsonBody({ user_id: name.trim(), password: passwordField(password) }),
  });
}

export function unlockProfile(userId: string, password: string | null): Promise<ProfileRecord> {
  return request<ProfileRecord>(`/users/${pathSegment(userId)}/unlock`, {
    method: "POST",
    body: jsonBody({ password: passwordField(password) }),
  });
}

export function lockProfile(userId: string): Promise<ProfileRecord> {
  return request<ProfileRecord>(`/users/${pathSegment(userId)}/lock`, { method: "POST" });
}

/** The backend wants the id twice, in the path and as the confirmation. */
export async function deleteProfile(userId: string): Promise<void> {
  const id = pathSegment(userId);
  await request<unknown>(`/users/${id}?confirmation_user_id=${id}`, { method: "DELETE" });
}
