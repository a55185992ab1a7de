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

/**
 * Whether the launcher's badge is whole on screen: inside the window, on top wherever it is drawn
 * (its centre and the middle of each edge, 3 pixels in), and its count read from left to right
 * (the "+" of "99+" after the digits).
 */
export const badgeInView = `(() => {
  const badge = document.querySelector(".bubble-badge");
  if (!badge) return { whole: false, why: "no badge" };
  const box = badge.getBoundingClientRect();
  const points = [
    [box.left + box.width / 2, box.top + box.height / 2],
    [box.left + 3, box.top + box.height / 2],
    [box.right - 3, box.top + box.height / 2],
    [box.left + box.width / 2, box.top + 3],
    [box.left + box.width / 2, box.bottom - 3],
  ];
  const covered = points.filter(([x, y]) => !badge.contains(document.elementFromPoint(x, y)));
  const inside = box.left >= 0 && box.top >= 0 && box.right <= window.innerWidth && box.bottom <= window.innerHeight;
  const text = badge.textContent;
  let readsForward = true;
  if (text.length > 1) {
    const range = document.createRange();
    const node = badge.firstChild;
    const at = (index) => {
      range.setStart(node, index);
      range.setEnd(node, index + 1);
      return range.getBoundingClientRect().left;
    };
    for (let index = 1; index < text.length; index += 1) readsForward &&= at(index) > at(index - 1);
  }
  return {
    whole: inside && covered.length === 0 && readsForward,
    inside,
    covered: covered.length,
    readsForward,
    text,
    box: [box.left, box.top, box.right, box.bottom].map(Math.round),
  };
})()`;

/**
 * Where the first match of `pattern` inside `selector`'s text stands on screen, character by
 * character: `readsForward` when each character after the first stands to the right of the one
 * before (spaces aside), as a value with Latin units reads, whatever the page's direction.
 * Markup-blind: it measures the rendered text.
 */
export const valueReadsForward = (selector, pattern) => `(() => {
  const element = document.querySelector(${JSON.stringify(selector)});
  if (!element) return { found: false, why: "no element" };
  const nodes = [];
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
  const text = nodes.map((node) => node.data).join("");
  const match = new RegExp(${JSON.stringify(pattern)}).exec(text);
  if (!match) return { found: false, text };
  const range = document.createRange();
  const leftOf = (index) => {
    let offset = index;
    for (const node of nodes) {
      if (offset < node.data.length) {
        range.setStart(node, offset);
        range.setEnd(node, offset + 1);
        return range.getBoundingClientRect().left;
      }
      offset -= node.data.length;
    }
    return NaN;
  };
  const lefts = [];
  for (let index = match.index; index < match.index + match[0].length; index += 1) {
    if (text[index] !== " ") lefts.push(leftOf(index));
  }
  const readsForward = lefts.every((left, i) => i === 0 || left > lefts[i - 1]);
  return { found: true, value: match[0], readsForward, lefts: lefts.map(Math.round) };
})()`;

/** The buttons and links matching `selector` whose box meets the resize grip's. */
export const coveredByGrip = (selector) => `(() => {
  const grip = document.querySelector(".resize-grip").getBoundingClientRect();
  return [...document.querySelectorAll(${JSON.stringify(selector)})]
    .filter((element) => {
      const box = element.getBoundingClientRect();
      return box.width > 0 && box.left < grip.right && grip.left < box.right && box.top < grip.bottom && grip.top < box.bottom;
    })
    .map((element) => element.textContent.trim());
})()`;
