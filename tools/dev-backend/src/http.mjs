// Error replies in the one shape the pages read: {error: {message}}.

export class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

export function sendError(res, status, message) {
  res.status(status).json({ error: { message } });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Express error handler: known errors keep their status, malformed JSON is a 400, the rest a 500. */
export function errorReplies(log) {
  // Express knows an error handler by its four parameters.
  return (err, req, res, _next) => {
    if (res.headersSent) return res.destroy();
    if (err instanceof HttpError) return sendError(res, err.status, err.message);
    if (err.type === "entity.parse.failed") return sendError(res, 400, "Malformed JSON body");
    if (err.type === "entity.too.large") return sendError(res, 413, "Request body too large");
    log(`unexpected error on ${req.method} ${req.originalUrl}: ${err.stack || err}`);
    sendError(res, 500, "Internal server error");
  };
}
