// Path parameters and query values travel percent-encoded as URI components:
// everything but ASCII letters, digits and - _ . ! ~ * ' ( ) is escaped.

export function pathSegment(value: string): string {
  return encodeURIComponent(value);
}

/** "?user_id=..." for the current profile, or nothing when none is current. */
export function profileQuery(userId: string): string {
  return userId ? `?user_id=${encodeURIComponent(userId)}` : "";
}
