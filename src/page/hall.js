// The hall of fame, for a page built with one (scripts/web.sh --hall URL):
// after a save that made a record in this run, the page offers to send the
// run's recording there, and shows the hall's answer beside the buttons. The
// program (web_device.cpp) says when to offer and hands over the recording.

var snakeHall = {
  // The address written into the page, or none.
  address() {
    const meta = document.querySelector('meta[name="snake-hall"]');
    return meta && meta.content ? meta.content.replace(/\/+$/, '') : '';
  },

  // A new run takes the offer back.
  offer(offered) {
    const button = document.getElementById('send-to-hall');
    if (button) button.hidden = !(offered && this.address());
    if (!offered) this.show('');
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
