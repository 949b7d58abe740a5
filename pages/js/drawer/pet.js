// The desktop pet on the drawer: the strip above the drawer's body that the back end reserves
// for it, its images (loaded only once it is first shown), and its frames and walk, which
// lib/pet.js times.
import { PET_STRIP, PetBehaviour, SIDE_SPRITES, grantedStrip, spriteSource } from '../lib/pet.js';
import { api, byId, errorText, pageState } from '../main/shared.js';

let drawerMode = false;
let loaded = false;
let request = 0;
let behaviour = null;
const preloaded = [];

function petBox() {
  return byId('pet');
}

function walkImage(pet) {
  return pet && pet.querySelector('.pet-img[data-frame="walk"]');
}

// The frame's image alone shows; blinking keeps the awake image and adds the eye overlay.
export function showPetFrame(pet, frame) {
  if (!pet) return;
  pet.classList.toggle('sleeping', frame === 'sleep');
  pet.classList.toggle('blinking', frame === 'blink');
  const shown = frame === 'blink' ? 'awake' : frame;
  for (const image of pet.querySelectorAll('.pet-img')) image.classList.toggle('show', image.dataset.frame === shown);
}

function petView(pet) {
  const bubble = pet.querySelector('.pet-bubble');
  return {
    showFrame: (frame) => showPetFrame(pet, frame),
    setSprite(name) {
      const image = walkImage(pet);
      const source = spriteSource(name);
      if (image && image.getAttribute('src') !== source) image.setAttribute('src', source);
    },
    setVar: (name, value) => pet.style.setProperty(name, value),
    setWalkVar: (name, value) => walkImage(pet)?.style.setProperty(name, value),
    setWalking: (flag) => pet.classList.toggle('walking', flag),
    hop() {
      pet.classList.remove('hop');
      void pet.offsetWidth; // so that the hop starts again from its beginning
      pet.classList.add('hop');
    },
    say(text) {
      if (!bubble) return;
      bubble.textContent = text;
      bubble.classList.add('show');
    },
    unsay: () => bubble && bubble.classList.remove('show'),
    width: () => window.innerWidth,
    canWalk: () => Boolean(walkImage(pet)),
  };
}

function loadSprites(pet) {
  if (loaded) return;
  loaded = true;
  for (const name of SIDE_SPRITES) {
    const image = new Image();
    image.decoding = 'async';
    image.src = spriteSource(name);
    preloaded.push(image);
  }
  for (const image of pet.querySelectorAll('img[data-src]')) image.setAttribute('src', image.dataset.src);
}

async function askStrip(wish) {
  const bridge = api();
  if (!bridge || typeof bridge.setDrawerOverhang !== 'function') return 0;
  try {
    return await bridge.setDrawerOverhang(wish ? PET_STRIP : 0);
  } catch (error) {
    console.warn('[drawer] set_drawer_overhang:', errorText(error));
    return 0;
  }
}

// Asks the back end for the strip and shows or hides the pet by its answer. Only the answer
// to the latest request is used.
export async function applyPetStrip() {
  if (!drawerMode) return;
  const wish = pageState.petOn === true;
  request += 1;
  const mine = request;
  const granted = grantedStrip(wish, await askStrip(wish));
  if (mine !== request) return;
  const shown = wish && granted > 0;
  const pet = petBox();
  if (shown && behaviour) {
    loadSprites(pet);
    behaviour.startIdle();
  }
  document.documentElement.style.setProperty('--pet-strip', `${granted}px`);
  document.body.classList.toggle('pet-on', shown);
}

export function startPet() {
  drawerMode = true;
  const pet = petBox();
  if (pet) behaviour = new PetBehaviour(petView(pet), { timers: window, random: Math.random });
}

export function wirePetClick() {
  petBox()?.addEventListener('click', () => behaviour.walk());
}
