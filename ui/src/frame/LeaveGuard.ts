// The one replaceable action that saves before the open task's page is left. The task
// workspace installs its own and puts the do-nothing action back when it closes.

export type BeforeLeave = () => Promise<void>;

const do_nothing: BeforeLeave = async () => undefined;

export class LeaveGuard {
  #action: BeforeLeave = do_nothing;

  install(action: BeforeLeave): void {
    this.#action = action;
  }

  /** Puts the do-nothing action back, unless another action has replaced `action` since. */
  remove(action?: BeforeLeave): void {
    if (action === undefined || this.#action === action) this.#action = do_nothing;
  }

  run(): Promise<void> {
    return this.#action();
  }
}
