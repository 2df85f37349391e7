// Page side of the host bridge. The host injects `hostBridge` before any page
// script runs; outside the host (a plain browser) it is absent and calls reject.

export interface HostBridge {
  invoke(command: string, args: Record<string, unknown>, options?: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    hostBridge?: HostBridge;
  }
}

export async function invokeHost(
  command: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<unknown> {
  const bridge = window.hostBridge;
  if (!bridge) throw new Error('host bridge is not available');
  return bridge.invoke(command, args, options);
}

/** Whether the page runs in the host (the bridge is there before any page script), not in a plain browser. */
export function inHost(): boolean {
  return window.hostBridge !== undefined;
}

/** Ends the program; outside the host (a plain browser) there is nothing to end. */
export async function exitProgram(code = 0): Promise<void> {
  if (!inHost()) return;
  await invokeHost('plugin:process|exit', { code });
}

/** Asks the host to save the window's picture, named after `time` (show seconds); settles once it is saved. */
export async function saveScreenshot(time: number): Promise<void> {
  await invokeHost('plugin:screenshot|save', { time });
}
