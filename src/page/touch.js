// A touch screen's way to play: the page's buttons for the game's keys, a
// swipe on the picture for an arrow, a tap on it for Enter (the key that goes
// on from every screen: it starts, chooses and pauses), and a hidden field
// that brings up the phone's own keyboard while the game reads a name, with
// the name's frame kept above that keyboard. Each press goes to the program
// as a typed key does, through the same keyboard rule and key schedule
// (web_device.cpp); this only finds the player's gestures.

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
  readingLine: false,
  textEntry(active) {
    if (!this.typing) return;
    this.readingLine = active;
    if (active && document.body.classList.contains('touch')) {
      this.openKeyboard();
    } else if (!active) {
      this.watchKeyboard(false);
      if (document.activeElement === this.typing) this.typing.blur();
    }
  },

  // While a name is read on a touch screen: the phone's keyboard, when it
  // opens, takes the lower part of the visual viewport, and the picture is
  // moved up so that the name's frame and its prompt stay above it. A
  // keyboard that has not opened a moment after the field took the focus (or
  // that was put away) gets a hint to tap the keyboard button. Watching
  // again (a new focus) gives the keyboard that moment again.
  keyboard: null,
  keyboardGrace: 1200,
  watchKeyboard(on) {
    const watch = this.keyboard;
    if (watch) {
      clearTimeout(watch.timer);
      if (watch.viewport) {
        watch.viewport.removeEventListener('resize', watch.follow);
        watch.viewport.removeEventListener('scroll', watch.follow);
      }
      this.keyboard = null;
    }
    if (!on) {
      this.moveStage(0);
      this.showHint(false);
      return;
    }
    const viewport = window.visualViewport || null;
    const follow = () => this.followKeyboard();
    const height = watch ? watch.height : window.innerHeight;
    this.keyboard = {viewport: viewport, follow: follow, height: height, graceOver: false,
                     timer: setTimeout(() => {
                       if (!this.keyboard) return;
                       this.keyboard.graceOver = true;
                       this.followKeyboard();
                     }, this.keyboardGrace)};
    if (viewport) {
      viewport.addEventListener('resize', follow);
      viewport.addEventListener('scroll', follow);
    }
    this.followKeyboard();
  },

  // The keyboard is open when the visual viewport, zoom aside, is clearly
  // shorter than the page was when the name entry began.
  keyboardOpen() {
    const watch = this.keyboard, viewport = watch && watch.viewport;
    if (!viewport) return false;
    const shown = Math.min(viewport.height * (viewport.scale || 1), window.innerHeight);
    return shown < watch.height - Math.max(80, watch.height / 5);
  },

  followKeyboard() {
    const watch = this.keyboard;
    if (!watch) return;
    const open = this.keyboardOpen();
    this.showHint(!open && watch.graceOver);
    this.moveStage(open ? this.riseForKeyboard() : 0);
  },

  // How far to move the picture up for the name's frame (y 330, in the
  // picture's 480 rows) and its prompt (down to y 412) to be seen above the
  // keyboard; the frame itself first where there is not room for both.
  riseForKeyboard() {
    const viewport = this.keyboard.viewport;
    const rect = document.getElementById('screen').getBoundingClientRect();
    // Where the picture's top is without the rise already given.
    const top = rect.top + this.stageRise;
    const at = (row) => top + row * rect.height / 480;
    const seenTop = viewport.offsetTop, seenBottom = viewport.offsetTop + viewport.height;
    const margin = 6;
    let rise = Math.max(0, at(412) + margin - seenBottom);
    if (at(330) - rise < seenTop + margin) rise = Math.max(0, at(358) + margin - seenBottom);
    return Math.round(rise);
  },

  stageRise: 0,
  moveStage(rise) {
    if (rise === this.stageRise) return;
    this.stageRise = rise;
    const stage = document.getElementById('stage');
    if (stage) stage.style.transform = rise ? 'translateY(' + -rise + 'px)' : '';
  },

  showHint(shown) {
    const hint = document.getElementById('keyboard-hint');
    if (hint) hint.hidden = !shown;
    const button = document.querySelector('.controls [aria-label="Keyboard"]');
    if (button) button.classList.toggle('asked', shown);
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

  // The phone's keyboard, for a name (or any key). A field that has the focus
  // already is blurred first: a phone opens its keyboard again only for a new
  // focus.
  openKeyboard() {
    if (document.activeElement === this.typing) this.typing.blur();
    this.typing.value = '';
    this.typing.focus({preventScroll: true});
    if (this.readingLine) this.watchKeyboard(true);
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
    if (event.type !== 'pointerup' || swipe.moved || far >= this.tapSlop) return;
    // While a name is read, Enter would end it: a tap brings the keyboard.
    if (this.readingLine) this.openKeyboard();
    else this.press('Enter');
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
    const hint = document.getElementById('keyboard-hint');
    if (hint) hint.addEventListener('click', () => this.openKeyboard());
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
