/**
 * The line above the model chips: how many chat models are installed (the
 * catalogue leaves out models that only embed), or that Ollama is awaited.
 */
export function installedModelCountText(ollamaOnline: boolean, models: unknown): string {
  if (!ollamaOnline) return "Waiting for Ollama";
  const count = Array.isArray(models) ? models.length : 0;
  return count === 1 ? `${count} chat model installed` : `${count} chat models installed`;
}
