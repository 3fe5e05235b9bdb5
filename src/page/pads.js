// Game pads through the Gamepad API. The browser reports a pad's state only
// when asked, so the page asks once a display frame, but only while a pad is
// connected: without one, nothing runs and the game still costs nothing
// while it waits. Each press of a button and each move of the left stick goes
// to the program (web_device.cpp), which gives the keys of the window's pad: the
// buttons are numbered as the standard mapping numbers them (0 A, 1 B, 2 X,
// 3 Y, 8 Back, 9 Start, 12..15 the d-pad), the stick's axes run -1..1.

var snakePads = {
  polling: false,
  // For each pad (by its index), the buttons held and the stick as last seen.
  seen: new Map(),

  connected() {
    if (this.polling) return;
    this.polling = true;
    requestAnimationFrame(() => this.poll());
  },

  poll() {
    const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()) : [];
    let any = false;
    for (const pad of pads) {
      if (!pad || pad.connected === false) continue;
      any = true;
      let seen = this.seen.get(pad.index);
      if (!seen) {
        seen = {buttons: [], x: 0, y: 0};
        this.seen.set(pad.index, seen);
      }
      pad.buttons.forEach((button, number) => {
        const pressed = typeof button === 'object' ? button.pressed : button > 0.5;
        if (pressed === !!seen.buttons[number]) return;
        seen.buttons[number] = pressed;
        if (!pressed) return;
        // A, the pad's Enter, plays again once a run has ended.
        if (snakeHost.restartWaiter) {
          if (number === 0) snakeHost.pressControl('Enter');
        } else {
          snakeHost.padButton(number);
        }
      });
      const x = pad.axes.length > 1 ? pad.axes[0] : 0;
      const y = pad.axes.length > 1 ? pad.axes[1] : 0;
      if (x !== seen.x || y !== seen.y) {
        seen.x = x;
        seen.y = y;
        if (!snakeHost.restartWaiter) snakeHost.padStick(x, y);
      }
    }
    if (!any) {
      // The last pad has gone: its buttons are let go, and polling stops.
      this.seen.clear();
      this.polling = false;
      return;
    }
    requestAnimationFrame(() => this.poll());
  },

  listen() {
    window.addEventListener('gamepadconnected', () => this.connected());
    // A pad that was connected before the page loaded shows up here once it is used.
    if (navigator.getGamepads && Array.from(navigator.getGamepads()).some((pad) => pad))
      this.connected();
  },
};

snakePads.listen();
