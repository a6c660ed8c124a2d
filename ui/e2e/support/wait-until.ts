/** Polls `check` until it yields a value, failing with `description` after the deadline. */
export async function waitUntil<Value>(
  description: string,
  check: () => Promise<Value | undefined> | Value | undefined,
  deadlineMs = 30_000,
  intervalMs = 100,
): Promise<Value> {
  const deadline = Date.now() + deadlineMs;
  let lastError: unknown;
  for (;;) {
    try {
      const value = await check();
      if (value !== undefined) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      const cause = lastError instanceof Error ? ` (last error: ${lastError.message})` : "";
      throw new Error(`Timed out waiting for ${description}${cause}`);
    }
    await new Promise((resolveTick) => setTimeout(resolveTick, intervalMs));
  }
}
