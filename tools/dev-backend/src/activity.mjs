// The /api requests the stand-in is still working on, a held reply included. A request whose
// client gave up goes on (a real server does not know the client left): until it ends, it can
// still store what it came for.
export class Activity {
  #running = new Set();

  /** Counts `work` as running until it settles; returns it unchanged. */
  track(work) {
    this.#running.add(work);
    const done = () => this.#running.delete(work);
    work.then(done, done);
    return work;
  }

  /** Resolves once no request is running, those started meanwhile included. */
  async settled() {
    while (this.#running.size > 0) await Promise.allSettled([...this.#running]);
  }
}
