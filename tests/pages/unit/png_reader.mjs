// Reads a PNG file's header and, for 8-bit RGBA without interlacing, its pixels: enough to
// check the committed artwork without an image library.
import { readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
export const COLOUR_RGBA = 6;

function paeth(left, up, upLeft) {
  const estimate = left + up - upLeft;
  const toLeft = Math.abs(estimate - left);
  const toUp = Math.abs(estimate - up);
  const toUpLeft = Math.abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return left;
  return toUp <= toUpLeft ? up : upLeft;
}

// Undoes the per-row filters of 4-byte pixels; returns width * height * 4 bytes.
function unfilter(data, width, height) {
  const stride = width * 4;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = data[y * (stride + 1)];
    const source = y * (stride + 1) + 1;
    const row = y * stride;
    for (let i = 0; i < stride; i++) {
      const raw = data[source + i];
      const left = i >= 4 ? pixels[row + i - 4] : 0;
      const up = y > 0 ? pixels[row - stride + i] : 0;
      const upLeft = i >= 4 && y > 0 ? pixels[row - stride + i - 4] : 0;
      let value;
      switch (filter) {
        case 0: value = raw; break;
        case 1: value = raw + left; break;
        case 2: value = raw + up; break;
        case 3: value = raw + ((left + up) >> 1); break;
        case 4: value = raw + paeth(left, up, upLeft); break;
        default: throw new Error(`row ${y}: unknown filter ${filter}`);
      }
      pixels[row + i] = value & 0xff;
    }
  }
  return pixels;
}

// { width, height, bitDepth, colourType, interlace, pixel(x, y) -> [r, g, b, a] or null }.
export function readPng(path) {
  const bytes = readFileSync(path);
  if (!bytes.subarray(0, 8).equals(SIGNATURE)) throw new Error(`${path}: not a PNG`);
  let header = null;
  const idat = [];
  for (let at = 8; at + 8 <= bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      header = {
        width: body.readUInt32BE(0), height: body.readUInt32BE(4),
        bitDepth: body[8], colourType: body[9], interlace: body[12],
      };
    } else if (type === 'IDAT') {
      idat.push(body);
    } else if (type === 'IEND') {
      break;
    }
    at += 12 + length;
  }
  if (header === null) throw new Error(`${path}: no IHDR chunk`);
  let pixels = null;
  if (header.bitDepth === 8 && header.colourType === COLOUR_RGBA && header.interlace === 0) {
    pixels = unfilter(inflateSync(Buffer.concat(idat)), header.width, header.height);
  }
  return {
    ...header,
    pixel(x, y) {
      if (pixels === null) return null;
      const at = (y * header.width + x) * 4;
      return [pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]];
    },
  };
}
