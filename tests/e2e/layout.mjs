// Layout checks run inside a page (the shell's or Chromium's): each is a page expression.

/**
 * Whether the head of `block` and the refresh button of the list beneath it stand on one line:
 * every part overlaps the others vertically and no button's text wraps onto a second line.
 */
export const headOnOneLine = (block) => `(() => {
  const block = document.querySelector(${JSON.stringify(block)});
  const parts = [...block.querySelector(":scope > .section-head").children, block.querySelector(".order-list .refresh")];
  const boxes = parts.map((part) => part.getBoundingClientRect());
  const overlap = boxes.every((a) => boxes.every((b) => a.top < b.bottom && b.top < a.bottom));
  const singleLines = parts.filter((part) => part.tagName === "BUTTON").every((button) => button.getBoundingClientRect().height < 60);
  return { oneLine: overlap && singleLines, boxes: boxes.map((b) => [Math.round(b.left), Math.round(b.top), Math.round(b.width), Math.round(b.height)]) };
})()`;
