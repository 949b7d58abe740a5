// The day drawer's entry and exit: the content slides in on "drawer-shown" (or shows in place
// when that event never comes), slides out before the window is closed, and a reset puts it
// back in its invisible start state. Pure: the clock and the drawing are given.
//
// `view`: play('in' | 'out') restarts that animation; clear() removes both animations and
// any in-place showing; animating() tells whether an animation class is on; showInPlace();
// motionAllowed(); sendClose() asks the back end to close the drawer.

export const CLOSE_DELAY_MS = 190;
export const FALLBACK_MS = 600;

export class DrawerFx {
  #view;
  #timers;
  #closing = false;
  #generation = 0;
  #closeTimer = null;
  #fallbackTimer = null;

  constructor(view, { timers }) {
    this.#view = view;
    this.#timers = timers;
  }

  get closing() {
    return this.#closing;
  }

  // The first opening shows its content after a while even when "drawer-shown" is lost.
  startFallback() {
    this.#cancelFallback();
    this.#fallbackTimer = this.#timers.setTimeout(() => {
      this.#fallbackTimer = null;
      if (!this.#view.animating()) this.#view.showInPlace();
    }, FALLBACK_MS);
  }

  // "drawer-shown": the window is on screen; an exit still pending is called off.
  shown() {
    this.#cancelFallback();
    this.#cancelClose();
    this.#view.play('in');
  }

  // "drawer-hide": the back end hides the window itself; only the exit is played.
  hide() {
    if (this.#closing) return;
    this.#closing = true;
    this.#view.play('out');
  }

  // The close button and "显示主窗口": the exit, then the close a moment later.
  close() {
    if (this.#closing) return;
    this.#closing = true;
    const generation = this.#generation;
    const run = () => {
      this.#closeTimer = null;
      this.#closing = false;
      if (generation === this.#generation) this.#view.sendClose();
    };
    if (this.#view.motionAllowed()) {
      this.#view.play('out');
      this.#closeTimer = this.#timers.setTimeout(run, CLOSE_DELAY_MS);
    } else {
      run();
    }
  }

  // The reset and sync hooks: back to the invisible start, ready for the next opening.
  reset() {
    this.#cancelFallback();
    this.#cancelClose();
    this.#view.clear();
  }

  #cancelFallback() {
    if (this.#fallbackTimer !== null) this.#timers.clearTimeout(this.#fallbackTimer);
    this.#fallbackTimer = null;
  }

  #cancelClose() {
    this.#generation += 1;
    this.#closing = false;
    if (this.#closeTimer !== null) this.#timers.clearTimeout(this.#closeTimer);
    this.#closeTimer = null;
  }
}
