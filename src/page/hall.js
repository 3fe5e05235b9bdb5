// The hall of fame: after a save that made a record in this run, the page
// offers to send the run's recording there, and shows the hall's answer
// beside the buttons. The program (web_device.cpp) says when to offer and
// hands over the recording.
//
// The hall is the one that serves the page, when a hall does (at its
// /play/, where it answers hall.json beside the page with its own address),
// so that one server is the whole online game with no setting; else the one
// written into the page when it was built (scripts/web.sh --hall URL), if any.

var snakeHall = {
  // The hall that serves the page, once it has said so.
  served: '',
  offered: false,

  address() {
    if (this.served) return this.served;
    const meta = document.querySelector('meta[name="snake-hall"]');
    return meta && meta.content ? meta.content.replace(/\/+$/, '') : '';
  },

  // Asked once the page is loaded, and again at an offer while no hall has
  // answered (the page may have been opened offline). A page served
  // elsewhere has no hall.json: its build's setting stands.
  ask() {
    fetch('hall.json', {cache: 'no-store'})
        .then((response) => response.ok ? response.json().then((answer) => {
          if (answer && typeof answer.hall === 'string')
            this.served = new URL(answer.hall, response.url).href.replace(/\/+$/, '');
        }) : null)
        .catch(() => {})
        .then(() => this.showOffer());
  },

  showOffer() {
    const button = document.getElementById('send-to-hall');
    if (button) button.hidden = !(this.offered && this.address());
  },

  // A new run takes the offer back.
  offer(offered) {
    this.offered = offered;
    this.showOffer();
    if (!offered) this.show('');
    if (offered && !this.served) this.ask();
  },

  // The answer goes into the header's line of messages, with what the
  // browser or the hall said behind "Details" where that is not for players.
  show(text, detail) {
    const answer = document.getElementById('hall-answer');
    if (answer && window.snakePage) snakePage.withDetail(answer, text, detail);
    else if (answer) answer.textContent = text;
  },

  // The recording goes as it is; the hall replays it and says what it
  // credited, with the places, or why not.
  send(bytes) {
    const hall = this.address();
    if (!hall) return;
    this.show('Sending to the hall of fame\u2026');
    fetch(hall + '/api/games', {method: 'POST', body: new Blob([bytes], {type: 'text/plain'})})
        .then((response) => response.json().then((answer) => {
          if (response.ok && answer.entries) {
            const places = answer.entries.map(
                (entry) =>
                    'place ' + entry.rank + ': ' + entry.name + ', ' + entry.points + ' points');
            this.show((response.status === 201 ? 'In the hall of fame: ' :
                                                  'Already in the hall of fame: ') +
                      places.join('; '));
          } else {
            const busy = response.status === 503 || response.status === 429;
            this.show(busy ? 'The hall of fame is busy: try again in a while.' :
                             'The hall of fame did not take this game.',
                      'HTTP ' + response.status + (answer.error ? ': ' + answer.error : ''));
          }
        }, (error) => this.show('The hall of fame answered what the page cannot read.',
                                'HTTP ' + response.status + ': ' + error)))
        .catch((error) => this.show('The hall of fame cannot be reached. Try again later.',
                                    String(error)));
  },
};

snakeHost.offerToHall = (offered) => snakeHall.offer(offered);
snakeHost.sendToHall = (bytes) => snakeHall.send(bytes);
snakeHall.ask();
