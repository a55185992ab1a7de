// SVG texts for the picture tests: one shape repeated by nested `use` (10^levels shapes once expanded).
export function nestedUseSvg(levels: number): string {
  let defs = '<rect id="u0" width="1" height="1" fill="#0e7490"/>';
  for (let level = 1; level <= levels; level += 1) defs += `<g id="u${level}">${`<use href="#u${level - 1}"/>`.repeat(10)}</g>`;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><defs>${defs}</defs><use href="#u${levels}"/></svg>`;
}
