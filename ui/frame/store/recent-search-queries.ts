export const recentSearchLimit = 6;

/** The recent-search list after recording `text`: newest first, no case-insensitive repeats. */
export function withRecentSearchQuery(queries: readonly string[], text: string): string[] | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const folded = trimmed.toLocaleLowerCase();
  const others = queries.filter((query) => query.toLocaleLowerCase() !== folded);
  return [trimmed, ...others].slice(0, recentSearchLimit);
}
