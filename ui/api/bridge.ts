// The shell's command bridge. The desktop shell injects one frozen object
// before any page script runs; browser tests define the same object.

export type BridgeCommand =
  | "backend_runtime"
  | "restart_backend"
  | "window_create"
  | "window_set_title"
  | "window_destroy"
  | "window_intercept_close"
  | "app_version"
  | "save_export";

export interface KavriBridge {
  invoke(name: string, args: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __KAVRI_BRIDGE__?: KavriBridge;
  }
}

export const NO_SHELL_MESSAGE = "The Kavri desktop shell is not available: this page was opened outside Kavri Vude.";

function shellBridge(): KavriBridge | undefined {
  const bridge = typeof window === "undefined" ? undefined : window.__KAVRI_BRIDGE__;
  return bridge && typeof bridge.invoke === "function" ? bridge : undefined;
}

/** Whether the page runs inside the desktop shell, which answers its commands. */
export function hasShell(): boolean {
  return shellBridge() !== undefined;
}

/**
 * Calls a native command of the shell. On failure the promise rejects with
 * what the shell gave, which for the shell's own commands is a plain string;
 * without a shell it rejects with an error object so callers can tell the two apart.
 */
export async function invoke<Result>(name: BridgeCommand, args: Record<string, unknown> = {}): Promise<Result> {
  const bridge = shellBridge();
  if (!bridge) throw new Error(NO_SHELL_MESSAGE);
  return (await bridge.invoke(name, args)) as Result;
}
