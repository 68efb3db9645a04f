/** The message `read` fails with; a read that succeeds fails the test. */
export function failure_message(read: () => unknown): string {
  try {
    read();
  } catch (failure) {
    return (failure as Error).message;
  }
  throw new Error('expected a failure, but the read succeeded');
}
