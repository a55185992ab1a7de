// What the stand-in received, for tests to read: HTTP requests, socket handshakes, client-error
// reports. Bounded, so a long-running development server does not grow without end.
const LIMIT = 2000;

export class Recorder {
  requests = [];
  handshakes = [];
  clientErrors = [];

  #push(list, entry) {
    list.push(entry);
    if (list.length > LIMIT) list.splice(0, list.length - LIMIT);
    return entry;
  }

  /** Records a request now; its outcome (status or drop) is filled in when the reply ends. */
  request(req, res) {
    const entry = this.#push(this.requests, {
      at: new Date().toISOString(),
      method: req.method,
      path: req.path,
      query: { ...req.query },
      headers: { ...req.headers },
      body: req.body === undefined ? null : req.body,
      status: null,
      dropped: false,
      requestId: res.getHeader("x-request-id"),
    });
    res.on("finish", () => (entry.status = res.statusCode));
    res.on("close", () => {
      if (!res.writableFinished) entry.dropped = true;
    });
    return entry;
  }

  handshake(entry) {
    return this.#push(this.handshakes, { at: new Date().toISOString(), ...entry });
  }

  clientErrorEvents(events, headers) {
    for (const event of events) this.#push(this.clientErrors, { event, authorization: headers.authorization ?? null });
  }

  clear() {
    this.requests = [];
    this.handshakes = [];
    this.clientErrors = [];
  }
}
