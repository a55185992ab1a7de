// Error reports of the pages. Accepted with or without a session: reporting must work while
// signed out, and a report never signs anyone out.
import { HttpError } from "../http.mjs";

const MAX_EVENTS = 100;

export function clientErrorRoutes({ route, recorder }) {
  route("post", "/client-errors", async (req) => {
    const events = req.body?.events;
    if (!Array.isArray(events) || events.length === 0 || events.length > MAX_EVENTS) {
      throw new HttpError(400, `events must be a list of 1 to ${MAX_EVENTS} reports`);
    }
    if (!events.every((e) => e && typeof e === "object" && typeof e.eventId === "string" && typeof e.message === "string")) {
      throw new HttpError(400, "every report needs an eventId and a message");
    }
    recorder.clientErrorEvents(events, req.headers);
    return { status: 202, body: { received: events.length } };
  });
}
