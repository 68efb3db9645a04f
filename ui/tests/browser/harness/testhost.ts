// Starts one trevamorix-testhost with a fresh data directory and talks to its test-only
// endpoints: direct data requests (for seeding), scripted dialogs, refused or held
// calls, the call journal, close requests and file drops.
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';

export interface CallRecord {
  cmd: string;
  args: Record<string, unknown>;
  verdict: 'pass' | 'refuse' | 'hold' | 'hold_reply';
}

export interface HostState {
  destroyed: boolean;
  pages: number;
  listening: string[];
  clipboard: string;
  held: number;
}

export type Answer = { ok: unknown } | { err: string };

/** Which calls a refusal or hold takes: the command, for `command` optionally the request's tag, after `skip` others. */
export interface CallMatch {
  cmd: string;
  type?: string;
  skip?: number;
}

export interface StartOptions {
  binary: string;
  fixtures?: string;
  /** Extra environment, for example a data directory seeded beforehand. */
  env?: Record<string, string>;
}

export class TestHost {
  private constructor(
    private readonly process: ChildProcess,
    readonly url: string,
    private readonly token: string,
    /** XDG_DATA_HOME of this host; the database is under com.halvorstane.trevamorix.desktop/. */
    readonly dataHome: string,
    private readonly ownsDataHome: boolean,
    private readonly errors: string[],
  ) {}

  static async start(options: StartOptions): Promise<TestHost> {
    const given = options.env?.XDG_DATA_HOME;
    const dataHome = given ?? (await mkdtemp(path.join(tmpdir(), 'trevamorix-data-')));
    const args = options.fixtures ? ['--fixtures', options.fixtures] : [];
    const child = spawn(options.binary, args, {
      env: { ...process.env, ...options.env, XDG_DATA_HOME: dataHome },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const errors: string[] = [];
    child.stderr!.setEncoding('utf8').on('data', (text: string) => errors.push(text));
    const lines = createInterface({ input: child.stdout! });
    const first = await new Promise<string>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the test host did not start in time')), 15_000);
      lines.once('line', (line) => {
        clearTimeout(timer);
        resolve(line);
      });
      child.once('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`the test host ended with status ${code}: ${errors.join('')}`));
      });
    });
    lines.close();
    const { url, token } = JSON.parse(first) as { url: string; token: string };
    return new TestHost(child, url, token, dataHome, given === undefined, errors);
  }

  /**
   * The address of the embedded page, or of a fixture file ("__fixtures/index.html?view=frame"),
   * with the token the host asks of the page's socket (query parameter hostToken).
   */
  page(file = 'index.html'): string {
    const hash = file.indexOf('#');
    const address = hash < 0 ? file : file.slice(0, hash);
    const fragment = hash < 0 ? '' : file.slice(hash);
    const separator = address.includes('?') ? '&' : '?';
    return `${this.url}/${address}${separator}hostToken=${encodeURIComponent(this.token)}${fragment}`;
  }

  private async endpoint<T>(name: string, body?: unknown): Promise<T> {
    const response = await fetch(`${this.url}/__test/${name}`, {
      method: body === undefined ? 'GET' : 'POST',
      headers: { 'X-Trevamorix-Test-Token': this.token, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`/__test/${name} answered ${response.status}: ${text}`);
    return JSON.parse(text) as T;
  }

  /** Calls the application core directly, past the journal and the scripted rules. */
  invoke(cmd: string, args: Record<string, unknown> = {}): Promise<Answer> {
    return this.endpoint<Answer>('invoke', { cmd, args });
  }

  /** One data request; its refusal is thrown with the host's text. */
  async request<T = unknown>(request: { type: string } & Record<string, unknown>): Promise<T> {
    const answer = await this.invoke('command', { request });
    if ('err' in answer) throw new Error(answer.err);
    return answer.ok as T;
  }

  calls(): Promise<CallRecord[]> {
    return this.endpoint<CallRecord[]>('calls');
  }

  /** The data requests the page sent, optionally only those of one tag. */
  async requests(type?: string): Promise<Record<string, unknown>[]> {
    return (await this.calls())
      .filter((call) => call.cmd === 'command')
      .map((call) => call.args.request as Record<string, unknown>)
      .filter((request) => type === undefined || request.type === type);
  }

  /** Answers of the coming dialogs, in order: null cancels, a path or a list of paths is chosen. */
  dialogs(answers: { open?: (string | string[] | null)[]; save?: (string | null)[] }): Promise<null> {
    return this.endpoint('dialogs', answers);
  }

  refuse(match: CallMatch, text: string): Promise<null> {
    return this.endpoint('refuse', { ...match, text });
  }

  /** Parks the next matching call until `release`; with `reply` the call runs at once and only its answer waits. */
  hold(match: CallMatch & { reply?: boolean }): Promise<null> {
    return this.endpoint('hold', match);
  }

  release(): Promise<{ released: number }> {
    return this.endpoint('release', {});
  }

  /** The window's close button: `vetoed` when a page took the request over. */
  closeRequest(): Promise<{ vetoed: boolean }> {
    return this.endpoint('close-request', {});
  }

  fileDrop(paths: string[]): Promise<null> {
    return this.endpoint('file-drop', { paths });
  }

  state(): Promise<HostState> {
    return this.endpoint<HostState>('state');
  }

  /** What the host wrote on standard error so far. */
  errorOutput(): string {
    return this.errors.join('');
  }

  async stop(): Promise<void> {
    if (this.process.exitCode === null && this.process.signalCode === null) {
      const ended = new Promise((resolve) => this.process.once('exit', resolve));
      this.process.kill('SIGTERM');
      await ended;
    }
    if (this.ownsDataHome) await rm(this.dataHome, { recursive: true, force: true });
  }
}
