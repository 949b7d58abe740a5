// The about box: the program's name and version, and what it runs on, as app_info tells.
import { platformName } from '../lib/settings-view.js';
import { api, byId, closeModal, errorText, html, openModal, setMarkup } from './shared.js';
import { plug } from './slots.js';

const mask = () => byId('aboutModal');

function metaItems(info) {
  const items = [
    `版本 ${info.version ?? ''}`,
    platformName(info.platform),
    `窗口框架 ${info.framework ?? ''}`,
    `运行环境 ${info.node ?? ''}`,
  ];
  return html`${items.map((item) => html`<span class="about-meta-item">${item}</span>`)}`;
}

export async function openAbout() {
  const element = mask();
  if (!element) return;
  openModal(element);
  try {
    const info = await api().appInfo();
    if (!info || typeof info !== 'object') return;
    byId('about-ver').textContent = `版本 ${info.version ?? ''}`;
    setMarkup(byId('aboutMeta'), metaItems(info));
  } catch (error) {
    // The static version line stays.
    console.warn('[about] app_info:', errorText(error));
  }
}

function wireAbout() {
  const element = mask();
  if (!element) return;
  byId('aboutCloseBtn').addEventListener('click', () => closeModal(element));
  element.addEventListener('click', (event) => {
    if (event.target === element) closeModal(element);
  });
}

plug('openAbout', openAbout);
plug('wireAbout', wireAbout);
