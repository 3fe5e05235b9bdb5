// A touch screen's way to play: the page's buttons for the game's keys, a
// swipe on the picture for an arrow, a tap on it for Space, and a hidden
// field that brings up the phone's own keyboard while the game reads a name.
// Each press goes to the program as a typed key does, through the same
// keyboard rule and key schedule (web_device.cpp); this only finds the
// player's gestures.

var snakeTouch = {
  typing: null,
  // A swipe: where the finger went down, or last gave an arrow.
  swipe: null,
  // A swipe this long, in CSS pixels, is an arrow; a touch that moves less
  // than tapSlop is a tap.
  swipeLength: 24,
  tapSlop: 10,

  // The page's keys' names are the program's (snake_press).
  press(name) {
    snakeHost.pressControl(name);
  },

  // What the phone's keyboard typed into the field, to the program as
  // typed characters; the field is emptied again each time.
  typed() {
    const text = this.typing.value;
    this.typing.value = '';
    if (!snakeHost.restartWaiter) snakeHost.typeText(text);
  },

  // A soft keyboard's Backspace in an empty field types nothing, so it is
  // seen before it would edit the field, and given as the Backspace key.
  beforeTyped(event) {
    if (event.inputType !== 'deleteContentBackward' || this.typing.value !== '') return;
    event.preventDefault();
    if (!snakeHost.running || snakeHost.restartWaiter) return;
    const stack = stackSave();
    const taken = Module['_snake_key_down'](allocateUTF8OnStack('Backspace'),
                                            allocateUTF8OnStack('Backspace'), 0);
    stackRestore(stack);
    if (taken) snakeHost.wake();
  },

  // The program reads a line (a new record's name): the field takes the
  // focus, which opens the keyboard of a phone. Only on a touch screen: a
  // real keyboard types into the page as it always does.
  textEntry(active) {
    if (!this.typing) return;
    if (active && document.body.classList.contains('touch')) {
      this.typing.value = '';
      this.typing.focus({preventScroll: true});
    } else if (!active && document.activeElement === this.typing) {
      this.typing.blur();
    }
  },

  button(element) {
    const name = element.getAttribute('aria-label');
    const release = () => element.classList.remove('held');
    element.addEventListener('pointerdown', (event) => {
      // At once, not at the release as a click would, and without taking
      // the focus or starting a scroll or zoom.
      event.preventDefault();
      element.classList.add('held');
      element.pressedByPointer = true;
      if (name === 'Keyboard') this.openKeyboard();
      else this.press(name);
    });
    element.addEventListener('pointerup', release);
    element.addEventListener('pointercancel', release);
    element.addEventListener('pointerleave', release);
    element.addEventListener('contextmenu', (event) => event.preventDefault());
    // A screen reader or a switch activates a button by a click alone.
    element.addEventListener('click', () => {
      if (element.pressedByPointer) {
        element.pressedByPointer = false;
        return;
      }
      if (name === 'Keyboard') this.openKeyboard();
      else this.press(name);
    });
  },

  // The player asks for the phone's keyboard, for a name.
  openKeyboard() {
    this.typing.value = '';
    this.typing.focus({preventScroll: true});
  },

  swipeStart(event) {
    if (event.pointerType === 'mouse' || event.target.id !== 'screen') return;
    event.preventDefault();
    this.swipe = {id: event.pointerId, x: event.clientX, y: event.clientY, moved: false,
                  last: null};
  },

  // One arrow for each straight stretch: a long swipe is one press, a
  // finger that goes on and turns gives the next arrow.
  swipeMove(event) {
    const swipe = this.swipe;
    if (!swipe || swipe.id !== event.pointerId) return;
    const dx = event.clientX - swipe.x, dy = event.clientY - swipe.y;
    if (Math.max(Math.abs(dx), Math.abs(dy)) < this.swipeLength) return;
    const arrow = Math.abs(dx) > Math.abs(dy) ? (dx > 0 ? 'Right' : 'Left') :
                                                (dy > 0 ? 'Down' : 'Up');
    if (arrow !== swipe.last) this.press(arrow);
    this.swipe = {id: swipe.id, x: event.clientX, y: event.clientY, moved: true, last: arrow};
  },

  swipeEnd(event) {
    const swipe = this.swipe;
    if (!swipe || swipe.id !== event.pointerId) return;
    this.swipe = null;
    const far = Math.max(Math.abs(event.clientX - swipe.x), Math.abs(event.clientY - swipe.y));
    if (event.type === 'pointerup' && !swipe.moved && far < this.tapSlop) this.press('Space');
  },

  listen() {
    for (const element of document.querySelectorAll('.controls button')) this.button(element);
    const picture = document.getElementById('picture');
    if (picture) {
      picture.addEventListener('pointerdown', (event) => this.swipeStart(event));
      picture.addEventListener('pointermove', (event) => this.swipeMove(event));
      picture.addEventListener('pointerup', (event) => this.swipeEnd(event));
      picture.addEventListener('pointercancel', (event) => this.swipeEnd(event));
    }
    this.typing = document.getElementById('typing');
    if (this.typing) {
      this.typing.addEventListener('beforeinput', (event) => this.beforeTyped(event));
      this.typing.addEventListener('input', (event) => {
        if (!event.isComposing) this.typed();
      });
      this.typing.addEventListener('compositionend', () => this.typed());
    }
  },
};

snakeHost.textEntry = (active) => snakeTouch.textEntry(active);
snakeTouch.listen();
