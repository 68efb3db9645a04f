import { ExportSession, type ExportMessage } from '../lib/export/session';

interface WorkerScope {
  onmessage: ((event: MessageEvent<ExportMessage>) => void) | null;
  postMessage(message: unknown, transfer?: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;
const session = new ExportSession();

scope.onmessage = (event) => {
  const answer = session.handle(event.data);
  // The finished document goes back without a copy.
  if ('bytes' in answer) scope.postMessage(answer, [answer.bytes.buffer as ArrayBuffer]);
  else scope.postMessage(answer);
};
