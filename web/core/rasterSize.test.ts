/// <reference types="node" />
import { describe, expect, it } from "vitest";
import { noisePng, solidPng } from "../test/svgFixtures";
import { dataUrlBytes, rasterSize } from "./rasterSize";

const bytes = (...parts: (number[] | string)[]) =>
  new Uint8Array(parts.flatMap((part) => (typeof part === "string" ? [...part].map((char) => char.charCodeAt(0)) : part)));
const u16be = (value: number) => [value >> 8, value & 0xff];
const u16le = (value: number) => [value & 0xff, value >> 8];
const u24le = (value: number) => [value & 0xff, (value >> 8) & 0xff, value >> 16];

/** A JPEG's start, with an application segment of `padding` bytes before its frame header of marker `frame`. */
const jpeg = (frame: number, width: number, height: number, padding = 16) =>
  bytes([0xff, 0xd8], [0xff, 0xe1], u16be(padding + 2), new Array(padding).fill(0x45), [0xff, frame], u16be(17), [8], u16be(height), u16be(width), [3]);

describe("the size a raster declares", () => {
  it.each([
    ["a PNG", new Uint8Array(solidPng(300, 200, [1, 2, 3])), { width: 300, height: 200 }],
    ["a PNG of noise", new Uint8Array(noisePng(7, 5)), { width: 7, height: 5 }],
    ["a GIF", bytes("GIF89a", u16le(640), u16le(480), [0, 0, 0]), { width: 640, height: 480 }],
    ["a baseline JPEG after a large metadata segment", jpeg(0xc0, 4032, 3024, 60000), { width: 4032, height: 3024 }],
    ["a progressive JPEG", jpeg(0xc2, 1200, 900), { width: 1200, height: 900 }],
    ["a lossy WebP", bytes("RIFF", [0, 0, 0, 0], "WEBPVP8 ", [0, 0, 0, 0], [0, 0, 0], [0x9d, 0x01, 0x2a], u16le(1024), u16le(768)), { width: 1024, height: 768 }],
    ["a lossless WebP", bytes("RIFF", [0, 0, 0, 0], "WEBPVP8L", [0, 0, 0, 0], [0x2f, 0x3f, 0xc0, 0x63, 0x00, 0, 0, 0, 0, 0]), { width: 64, height: 400 }],
    ["an extended WebP", bytes("RIFF", [0, 0, 0, 0], "WEBPVP8X", [10, 0, 0, 0], [0, 0, 0, 0], u24le(7999), u24le(5999)), { width: 8000, height: 6000 }],
  ])("is read from the header of %s", (_name, file, size) => {
    expect(rasterSize(file)).toEqual(size);
  });

  it.each([
    ["an SVG", bytes('<svg xmlns="http://www.w3.org/2000/svg"/>')],
    ["a JPEG whose image data comes before any frame header", bytes([0xff, 0xd8], [0xff, 0xda], u16be(2))],
    ["a JPEG cut short", jpeg(0xc0, 10, 10).subarray(0, 24)],
    ["nothing", new Uint8Array(0)],
  ])("is unknown for %s", (_name, file) => {
    expect(rasterSize(file)).toBeNull();
  });
});

describe("the bytes of a data URL", () => {
  it("are decoded from base64, its line breaks and media type parameters as editors write them", () => {
    const encoded = Buffer.from("GIF89a").toString("base64");
    expect(dataUrlBytes(`data:Image/GIF;charset=binary;base64,${encoded.slice(0, 3)}\n ${encoded.slice(3)}`)).toEqual({
      type: "image/gif",
      bytes: bytes("GIF89a"),
    });
  });

  it.each([["https://cdn/logo.png"], ["data:image/png,%89PNG"], ["data:image/png;base64,***"]])("are none for %s", (url) => {
    expect(dataUrlBytes(url)).toBeNull();
  });
});
