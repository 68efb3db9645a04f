import { useEffect } from 'react';
import { destroy_window, failure_text, in_desktop_shell, listen_close_requested } from '../bridge/host';
import type { LeaveGuard } from './LeaveGuard';

export const CLOSE_KEPT_OPEN = 'Your latest changes could not be saved. The window was kept open. ';

/**
 * Takes over the window's close request inside the desktop: the platform's own closing
 * is vetoed, pending edits are saved, then the page destroys the window itself. While
 * no listener is registered (the page failed to start, or the frame has ended) the
 * desktop closes the window on its own.
 */
export function useCloseRequest(guard: LeaveGuard, showError: (message: string) => void) {
  useEffect(() => {
    if (!in_desktop_shell) return;
    let listening = true;
    let closing = false;
    let unlisten: (() => Promise<void>) | null = null;

    listen_close_requested((event) => {
      event.preventDefault();
      if (closing) return;
      closing = true;
      guard
        .run()
        .then(
          async () => {
            // A save that ends after the frame has gone must not close the window.
            if (listening) await destroy_window();
          },
          (failure) => {
            if (listening) showError(CLOSE_KEPT_OPEN + failure_text(failure));
          },
        )
        .catch((failure) => {
          if (listening) showError(failure_text(failure));
        })
        .finally(() => {
          closing = false;
        });
    }).then(
      (stop) => {
        if (listening) unlisten = stop;
        else void stop();
      },
      () => undefined,
    );

    return () => {
      listening = false;
      if (unlisten) void unlisten().catch(() => undefined);
    };
  }, [guard, showError]);
}
