// The page's only way to the desktop program: data requests, the four run commands,
// native dialogs, chunked exports and the few window facilities the frame needs.
import { with_extension } from '../lib/fileNames';
import { base64_to_bytes, bytes_to_base64 } from './base64';

export { base64_to_bytes, bytes_to_base64 };

/** The object the desktop window (or the loopback test host) injects before the page runs. */
export interface HostObject {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  Channel: new (onmessage: (message: unknown) => void) => object;
  listen(event: string, handler: (event: unknown) => void): Promise<() => Promise<void>>;
  dialog: {
    open(options: { multiple: boolean; filters: NameFilter[] }): Promise<unknown>;
    save(options: { defaultPath: string | null; filters: NameFilter[] }): Promise<unknown>;
  };
  opener: { openUrl(url: string): Promise<unknown>; openPath(path: string): Promise<unknown> };
  window: { destroy(): Promise<unknown> };
  app: { version(): Promise<unknown> };
  clipboard: { writeText(text: string): Promise<unknown> };
}

export interface NameFilter {
  name: string;
  extensions: string[];
}

export type DataRequest = { type: string } & Record<string, unknown>;

export interface CloseRequestEvent {
  preventDefault(): void;
}

export interface Progress {
  runId: string;
  phase: string;
  elapsedMs: number;
  label: string;
  preview?: unknown;
}

export interface StartOptimization {
  taskId: string;
  revision: number;
  input: unknown;
  onProgress: (progress: Progress) => void;
}

/** `offset` 0 with this `limit` returns every record of a list. */
export const ALL_RECORDS_LIMIT = 9_007_199_254_740_991;

/** Bytes of file content per "write_export_chunk", before encoding. */
export const EXPORT_CHUNK_SIZE = 524_288;

export const OUTSIDE_SHELL_NOTICE =
  'Open the Trevamorix desktop application to save data and use the native optimizer.';

/** The text form of a caught failure: "Error: " and the message, or a bare host text as it came. */
export function failure_text(failure: unknown): string {
  return String(failure);
}

function host_failure(value: unknown): Error {
  return new Error(typeof value === 'string' ? value : String(value));
}

/** A host call whose refusal reaches the caller as an Error carrying the host's text. */
async function wrapped<T>(call: () => Promise<T>): Promise<T> {
  try {
    return await call();
  } catch (failure) {
    throw host_failure(failure);
  }
}

/** The operations of the bridge over one host object (or none, outside the desktop shell). */
export function create_host_bridge(host: HostObject | null) {
  const in_desktop_shell = host !== null;

  function need_host(): HostObject {
    if (host === null) throw new Error(OUTSIDE_SHELL_NOTICE);
    return host;
  }

  async function send_request<T = unknown>(request: DataRequest): Promise<T> {
    const shell = need_host();
    return (await wrapped(() => shell.invoke('command', { request }))) as T;
  }

  // The run commands are not wrapped: a refusal reaches the caller as the host's text.
  async function start_optimization(args: StartOptimization): Promise<unknown> {
    const shell = need_host();
    const onProgress = new shell.Channel((message) => args.onProgress(message as Progress));
    return shell.invoke('start_optimization', {
      taskId: args.taskId,
      revision: args.revision,
      input: args.input,
      onProgress,
    });
  }

  async function cancel_optimization(runId: string): Promise<null> {
    return (await need_host().invoke('cancel_optimization', { runId })) as null;
  }

  async function stop_and_keep_optimization(runId: string): Promise<null> {
    return (await need_host().invoke('stop_and_keep_optimization', { runId })) as null;
  }

  async function optimization_preview<T = unknown>(runId: string): Promise<T | null> {
    return (await need_host().invoke('optimization_preview', { runId })) as T | null;
  }

  async function choose_open_files(extensions: string[], multiple = true): Promise<string | string[] | null> {
    const chosen = await need_host().dialog.open({
      multiple,
      filters: [{ name: 'Supported files', extensions: [...extensions] }],
    });
    return (chosen ?? null) as string | string[] | null;
  }

  async function choose_save_path(proposedName: string, extensions: string[]): Promise<string | null> {
    const chosen = await need_host().dialog.save({
      defaultPath: proposedName,
      filters: [{ name: 'File', extensions: [...extensions] }],
    });
    return typeof chosen === 'string' ? with_extension(chosen, extensions[0] ?? '') : null;
  }

  async function export_to_file(proposedName: string, data: string | Uint8Array): Promise<string | null> {
    const dot = proposedName.lastIndexOf('.');
    const extension = dot >= 0 ? proposedName.slice(dot + 1) : proposedName;
    const path = await choose_save_path(proposedName, [extension]);
    if (path === null) return null;

    const exportId = await send_request<string>({ type: 'begin_export', path });
    const bytes = typeof data === 'string' ? new TextEncoder().encode(data) : data;
    try {
      for (let offset = 0; offset < bytes.length; offset += EXPORT_CHUNK_SIZE) {
        const chunk = bytes.subarray(offset, Math.min(offset + EXPORT_CHUNK_SIZE, bytes.length));
        await send_request({ type: 'write_export_chunk', exportId, base64: bytes_to_base64(chunk) });
      }
      await send_request({ type: 'finish_export', exportId });
    } catch (failure) {
      await send_request({ type: 'cancel_export', exportId }).catch(() => undefined);
      throw failure;
    }
    return path;
  }

  async function read_file_bytes(path: string): Promise<Uint8Array> {
    return base64_to_bytes(await send_request<string>({ type: 'read_file', path }));
  }

  // Window facilities used by the frame and the settings and help pages.
  async function listen_close_requested(handler: (event: CloseRequestEvent) => void): Promise<() => Promise<void>> {
    return need_host().listen('close-requested', (event) => handler(event as CloseRequestEvent));
  }

  async function listen_file_drop(handler: (paths: string[]) => void): Promise<() => Promise<void>> {
    return need_host().listen('file-drop', (payload) => {
      const paths = (payload as { paths?: unknown } | null)?.paths;
      handler(Array.isArray(paths) ? paths.filter((path): path is string => typeof path === 'string') : []);
    });
  }

  async function destroy_window(): Promise<void> {
    await need_host().window.destroy();
  }

  async function app_version(): Promise<string> {
    return String(await need_host().app.version());
  }

  async function open_url(url: string): Promise<void> {
    await wrapped(() => need_host().opener.openUrl(url));
  }

  async function open_path(path: string): Promise<void> {
    await wrapped(() => need_host().opener.openPath(path));
  }

  async function write_clipboard(text: string): Promise<void> {
    await wrapped(() => need_host().clipboard.writeText(text));
  }

  return {
    in_desktop_shell,
    send_request,
    start_optimization,
    cancel_optimization,
    stop_and_keep_optimization,
    optimization_preview,
    choose_open_files,
    choose_save_path,
    export_to_file,
    read_file_bytes,
    listen_close_requested,
    listen_file_drop,
    destroy_window,
    app_version,
    open_url,
    open_path,
    write_clipboard,
  };
}

export type HostBridge = ReturnType<typeof create_host_bridge>;

function injected_host(): HostObject | null {
  if (typeof window === 'undefined') return null;
  const host = (window as unknown as { __TREVAMORIX__?: HostObject }).__TREVAMORIX__;
  return host ?? null;
}

// Read once, when the page loads.
const bridge = create_host_bridge(injected_host());

export const {
  in_desktop_shell,
  send_request,
  start_optimization,
  cancel_optimization,
  stop_and_keep_optimization,
  optimization_preview,
  choose_open_files,
  choose_save_path,
  export_to_file,
  read_file_bytes,
  listen_close_requested,
  listen_file_drop,
  destroy_window,
  app_version,
  open_url,
  open_path,
  write_clipboard,
} = bridge;
