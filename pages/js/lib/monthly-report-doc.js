// The saved monthly report: one self-contained HTML document built from the back end's
// figures (get_monthly_report) with its own styles, its data and the detail table's script.
// It refers to nothing outside itself, so it opens from a file in any browser with no
// network. Every text taken from plans and tags is escaped for where it stands: element text
// and attributes through `html`, the data element through dataElementJson. Pure: no DOM, no
// clock; the logo arrives as a data URL and the plans (for the tick ratio) as an argument.
import { parseChecklist } from './checklist.js';
import { html, markupText, trusted } from './html.js';
import { shortTime, tableScript } from './report-table.js';

export const DOCUMENT_TITLE_PREFIX = 'Vaskel月度报表 ';
export const TAG_BARS_SHOWN = 15;

const RING = { size: 220, radius: 84, stroke: 30 };
const RING_SEGMENTS = [
  { key: 'onTime', label: '按时完成', color: '#15803D' },
  { key: 'overdueDone', label: '逾期完成', color: '#DC2626' },
  { key: 'noDue', label: '无期限', color: '#94A3B8' },
];
const TAG_BAR_COLOR = '#4560E4';

const count = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const list = (value) => (Array.isArray(value) ? value : []);
const oneDecimal = (value) => (Math.round(value * 10) / 10).toFixed(1);
// Coordinates of the charts, without float noise in the markup.
const at = (value) => String(Math.round(value * 100) / 100);

// The JSON text of the data element: every "<" and ">" (so no text can close the element)
// and the line separators U+2028 and U+2029 written as JSON escapes.
export function dataElementJson(report) {
  const data = { done: list(report && report.completed), pending: list(report && report.pending) };
  return JSON.stringify(data).replace(/[<>\u2028\u2029]/g,
    (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
}

// Tick items over the rows of both lists, each found by id in the page's plans (a plan in
// both lists counts twice); null when no row's plan has any.
export function tickRatio(report, plans) {
  const byId = new Map();
  for (const plan of list(plans)) {
    if (plan && typeof plan === 'object' && typeof plan.id === 'string' && !byId.has(plan.id)) byId.set(plan.id, plan);
  }
  let total = 0;
  let done = 0;
  let withList = 0;
  for (const row of [...list(report.completed), ...list(report.pending)]) {
    const plan = row && byId.get(row.id);
    if (!plan) continue;
    const parsed = parseChecklist(typeof plan.content === 'string' ? plan.content : '');
    if (parsed.total === 0) continue;
    total += parsed.total;
    done += parsed.done;
    withList += 1;
  }
  if (total === 0) return null;
  return { total, done, plans: withList, percent: oneDecimal((done * 100) / total) };
}

// The six key figures (the tick ratio only when there are tick items).
export function keyFigures(report, ticks) {
  const completed = count(report.completedTotal);
  const onTime = count(report.onTime);
  const share = completed === 0 ? '—' : `${oneDecimal((onTime * 100) / completed)}%`;
  const figures = [
    { value: String(completed), label: '本月完成', note: `按时 ${onTime} · 逾期 ${count(report.overdueDone)}`, accent: '#185FA5' },
    { value: String(onTime), label: '按时完成', note: `占完成总数 ${share}`, accent: '#3B6D11' },
    { value: String(count(report.overdueDone)), label: '逾期完成', note: '完成日期晚于提醒日期', accent: '#A32D2D' },
    { value: String(count(report.pendingDue)), label: '未完待办', note: `本月到期未完成 · 已逾期 ${count(report.overdueOpen)}`, accent: '#854F0B' },
    { value: `${count(report.overdueRate)}%`, label: '逾期完成率', note: '逾期完成 / 完成总数', accent: '#993556' },
  ];
  if (ticks) {
    figures.push({ value: `${ticks.percent}%`, label: '子项完成率', note: `勾选 ${ticks.done}/${ticks.total} · ${ticks.plans} 条含清单`, accent: '#4A5A9E' });
  }
  return figures;
}

// The ring's segments with their share of the completions; none drawn for a count of 0.
export function ringSegments(report) {
  const total = count(report.completedTotal);
  const circumference = 2 * Math.PI * RING.radius;
  let offset = 0;
  return RING_SEGMENTS.map((segment) => {
    const n = count(report[segment.key]);
    const share = total === 0 ? 0 : n / total;
    const entry = { ...segment, count: n, percent: oneDecimal(share * 100), length: share * circumference, offset };
    offset += entry.length;
    return entry;
  });
}

function ringChart(report) {
  const total = count(report.completedTotal);
  const segments = ringSegments(report);
  const circumference = 2 * Math.PI * RING.radius;
  const centre = RING.size / 2;
  const arcs = segments.filter((segment) => segment.count > 0).map((segment) => html`<circle class="seg" cx="${centre}" cy="${centre}" r="${RING.radius}" fill="none" stroke="${segment.color}" stroke-width="${RING.stroke}" stroke-dasharray="${at(segment.length)} ${at(circumference - segment.length)}" stroke-dashoffset="${at(-segment.offset)}" transform="rotate(-90 ${centre} ${centre})"><title>${segment.label}：${segment.count} 条（${segment.percent}%）</title></circle>`);
  const middle = total === 0
    ? html`<text x="${centre}" y="${centre + 6}" text-anchor="middle" class="ring-none">本月无完成</text>`
    : html`<text x="${centre}" y="${centre + 4}" text-anchor="middle" class="ring-total">${total}</text><text x="${centre}" y="${centre + 28}" text-anchor="middle" class="ring-cap">本月完成</text>`;
  const legend = segments.map((segment) => html`<div class="lg-row"><span class="sw" style="background:${segment.color}"></span><span class="lg-label">${segment.label}</span><b>${segment.count}</b><span class="lg-pct">（${segment.percent}%）</span></div>`);
  return html`<div class="ring-wrap"><svg class="ring" viewBox="0 0 ${RING.size} ${RING.size}" role="img" aria-label="按时 / 逾期构成"><circle cx="${centre}" cy="${centre}" r="${RING.radius}" fill="none" stroke="#EEF2F7" stroke-width="${RING.stroke}"/>${arcs}${middle}</svg><div class="legend">${legend}</div></div>`;
}

// Bars of one chart: `rows` of {label, count, color}, laid out in slots from `left`.
function bars(rows, { width, height, left, span, base, tallest, barWidth, labelY }) {
  const largest = Math.max(1, ...rows.map((row) => row.count));
  const slot = span / Math.max(1, rows.length);
  const drawn = rows.map((row, index) => {
    const w = barWidth(slot);
    const x = left + index * slot + (slot - w) / 2;
    const h = row.count === 0 ? 0 : Math.max(2, (row.count / largest) * tallest);
    return html`<g><title>${row.label}：${row.count} 条</title><rect x="${at(x)}" y="${at(base - h)}" width="${at(w)}" height="${at(h)}" rx="4" fill="${row.color}"/><text x="${at(x + w / 2)}" y="${at(base - h - 6)}" text-anchor="middle" class="bar-n">${row.count}</text><text x="${at(x + w / 2)}" y="${labelY}" text-anchor="middle" class="bar-l">${row.label}</text></g>`;
  });
  return html`<svg class="bars" viewBox="0 0 ${width} ${height}" role="img"><line x1="${left}" y1="${base}" x2="${left + span}" y2="${base}" stroke="#E2E8F0"/>${drawn}</svg>`;
}

function importanceChart(report) {
  const rows = list(report.byImportance).map((row) => ({ label: String(row.label ?? ''), count: count(row.count), color: String(row.color ?? '#94A3B8') }));
  return bars(rows, { width: 520, height: 170, left: 24, span: 480, base: 130, tallest: 104,
                      barWidth: (slot) => slot * 0.6, labelY: 154 });
}

function tagChart(report) {
  const rows = list(report.byTag).slice(0, TAG_BARS_SHOWN)
    .map((row) => ({ label: String(row.name ?? ''), count: count(row.count), color: TAG_BAR_COLOR }));
  if (rows.length === 0) return html`<p class="empty">本月完成的计划还没有设置标签。</p>`;
  return bars(rows, { width: 1000, height: 200, left: 22, span: 962, base: 170, tallest: 150,
                      barWidth: (slot) => Math.min(64, slot * 0.62), labelY: 188 });
}

const COLUMNS = [
  ['title', '标题'], ['tags', '标签'], ['summary', '小结'], ['importance', '重要度'],
  ['remindAt', '提醒时间'], ['completedAt', '完成时间'], ['result', '结果'],
];

function detailCard(report) {
  const heads = COLUMNS.map(([key, label]) => html`<th data-k="${key}"${key === 'completedAt' && html` class="col-done"`}>${label}<span class="arr"></span></th>`);
  return html`<section class="card"><div class="card-head"><h2>计划明细</h2><span class="note">点击表头排序 · 输入关键词过滤（标题 / 小结 / 标签）</span></div>
<div class="tools"><div class="tabs"><button type="button" class="rp-tab active" data-tab="done">本月完成 <b>${count(report.completedTotal)}</b></button><button type="button" class="rp-tab" data-tab="pend">待办未完成 <b>${count(report.pendingDue)}</b></button></div><input type="search" id="rpSearch" placeholder="搜索标题 / 小结 / 标签…" autocomplete="off"><span id="rpCount" class="count"></span></div>
<div class="table-wrap"><table class="rp-table"><thead><tr>${heads}</tr></thead><tbody id="rpTbody"></tbody></table></div></section>`;
}

function footer(report, ticks) {
  const lines = [
    `· 统计范围：${report.year} 年 ${report.month} 月 1 日 00:00 至次月 1 日 00:00（本地时间），含已完成与进行中的计划。`,
    '· 完成以「完成时间」为准；重复任务每次完成都会刷新完成时间，按计划计一次。',
    '· 逾期完成 = 完成日期晚于提醒日期（当日完成算按时）；未设置提醒时间的完成计「无期限」。',
    '· 未完待办 = 本月到期且尚未完成的计划；「已逾期」指提醒时间早于报表生成时刻。',
    '· 一计划可贴多个标签，按标签统计时在每个标签下各计一次。',
  ];
  if (ticks) lines.push('· 子项完成率 = 计划内容里“- [x]”已勾选项占全部勾选项的比例；勾选态保存在计划内容文本中，随计划导出 / 备份带走。');
  lines.push('· 本报表为网页格式，可直接打印或通过浏览器「另存为 PDF」；如需 Excel 数据请用主界面「导出 Excel」。');
  return html`<footer class="card foot"><h2>统计口径</h2>${lines.map((line) => html`<p>${line}</p>`)}</footer>`;
}

const STYLES = `*{box-sizing:border-box}
body{margin:0;background:#F1F5F9;color:#1E293B;font:14px/1.55 -apple-system,"Segoe UI","PingFang SC","Microsoft YaHei","Noto Sans CJK SC","Noto Sans SC",system-ui,sans-serif}
.page{max-width:1060px;margin:0 auto;padding:24px 20px 40px}
.card{background:#FFFFFF;border-radius:14px;box-shadow:0 1px 3px rgba(15,23,42,.08);padding:18px 20px;margin-bottom:16px}
.head{display:flex;align-items:center;gap:14px}
.logo{width:44px;height:44px;flex:none;border-radius:10px}
.head-main{flex:1;min-width:0}
.head h1{margin:0;font-size:22px;line-height:1.3}
.head .sub{margin:2px 0 0;color:#475569}
.head .excl{margin:2px 0 0;color:#854F0B;font-size:13px;overflow-wrap:anywhere}
.head .meta{flex:none;text-align:right;color:#64748B;font-size:12px;line-height:1.7}
.figures{display:grid;grid-template-columns:repeat(auto-fit,minmax(180px,1fr));gap:12px;margin-bottom:16px}
.fig{background:#FFFFFF;border-radius:14px;border-top:3px solid var(--accent);padding:14px 16px;box-shadow:0 1px 3px rgba(15,23,42,.08)}
.fig .v{font-size:28px;font-weight:700;color:var(--accent);line-height:1.2}
.fig .l{font-weight:600;margin-top:2px}
.fig .n{color:#64748B;font-size:12px;margin-top:2px}
.charts{display:grid;grid-template-columns:1fr 1fr;gap:16px}
.charts .card{margin-bottom:16px}
@media (max-width:860px){.charts{grid-template-columns:1fr}}
.card-head{display:flex;align-items:baseline;gap:10px;flex-wrap:wrap;margin-bottom:10px}
.card-head h2,.foot h2{margin:0;font-size:16px}
.note{color:#64748B;font-size:12px}
.ring-wrap{display:flex;align-items:center;gap:20px;flex-wrap:wrap}
.ring{width:160px;height:160px;flex:none}
.ring-total{font-size:34px;font-weight:700;fill:#0F172A}
.ring-cap,.ring-none{font-size:15px;fill:#64748B}
.legend{display:flex;flex-direction:column;gap:8px}
.lg-row{display:flex;align-items:center;gap:6px}
.sw{width:12px;height:12px;border-radius:3px;flex:none}
.lg-pct{color:#64748B}
.bars{width:100%;height:auto;display:block}
.bar-n{font-size:13px;font-weight:700;fill:#0F172A}
.bar-l{font-size:13px;fill:#475569}
.empty{color:#64748B;margin:24px 0;text-align:center}
.tools{display:flex;align-items:center;gap:10px;flex-wrap:wrap;margin-bottom:10px}
.tabs{display:flex;gap:6px}
.rp-tab{border:1px solid #CBD5E1;background:#FFFFFF;color:#334155;border-radius:999px;padding:5px 14px;font:inherit;cursor:pointer}
.rp-tab.active{background:#185FA5;border-color:#185FA5;color:#FFFFFF}
#rpSearch{flex:1;min-width:180px;border:1px solid #CBD5E1;border-radius:8px;padding:6px 10px;font:inherit}
.count{color:#64748B}
.table-wrap{overflow-x:auto}
.rp-table{width:100%;border-collapse:collapse}
.rp-table th{text-align:left;font-weight:600;color:#475569;background:#F8FAFC;padding:8px;border-bottom:1px solid #E2E8F0;cursor:pointer;user-select:none;white-space:nowrap}
.rp-table th.sorted{color:#185FA5}
.rp-table th .arr{display:inline-block;width:1em;margin-left:2px;vertical-align:-.12em}
.rp-table td{padding:8px;border-bottom:1px solid #F1F5F9;vertical-align:top;overflow-wrap:anywhere}
.c-tags{min-width:62px}
.c-time{white-space:nowrap;color:#475569}
.c-imp{white-space:nowrap;font-weight:600}
.c-result{min-width:78px;white-space:nowrap}
.c-result.late{color:#A32D2D;font-weight:700}
.c-result.ok{color:#3B6D11;font-weight:700}
.c-empty{text-align:center;color:#64748B;padding:24px}
.chip{display:inline-block;background:#EEF2FF;color:#3730A3;border-radius:999px;padding:0 8px;margin:0 4px 2px 0;font-size:12px}
body.tab-pend .col-done{display:none}
.foot p{margin:4px 0;color:#475569;font-size:13px}
@media print{body{background:#FFFFFF}.page{max-width:none;padding:0}.card,.fig{box-shadow:none;break-inside:avoid}.figures{break-inside:avoid}#rpSearch{display:none}}`;

// The whole document for the report R. `logoDataUrl` is the product logo as a data URL
// ("" for none); `plans` are the page's plans, for the tick ratio.
export function buildReportDocument(report, { plans = [], logoDataUrl = '' } = {}) {
  const ticks = tickRatio(report, plans);
  const excluded = list(report.excludedTags).filter((name) => typeof name === 'string');
  const figures = keyFigures(report, ticks).map((figure) => html`<div class="fig" style="--accent:${figure.accent}"><div class="v">${figure.value}</div><div class="l">${figure.label}</div><div class="n">${figure.note}</div></div>`);
  const generated = typeof report.generatedAt === 'string' ? shortTime(report.generatedAt) : '—';
  const logo = logoDataUrl.startsWith('data:image/png;base64,')
    ? html`<img class="logo" src="${logoDataUrl}" width="44" height="44" alt="Vaskel">` : '';
  const page = html`<!doctype html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${DOCUMENT_TITLE_PREFIX}${report.monthLabel}</title>
<style>${trusted(STYLES)}</style>
</head>
<body>
<div class="page">
<header class="card head">${logo}<div class="head-main"><h1>月度工作计划报表</h1><p class="sub">统计月份：${report.year} 年 ${report.month} 月（自然月）</p>${
  excluded.length > 0 && html`<p class="excl">不计入统计的标签：${excluded.join('、')}（相关计划已排除）</p>`}</div><div class="meta">生成时间：${generated}<br>由「Vaskel」生成 · 数据与本地计划一致</div></header>
<section class="figures">${figures}</section>
<div class="charts"><section class="card"><div class="card-head"><h2>按时 / 逾期构成</h2><span class="note">本月完成计划的时间质量</span></div>${ringChart(report)}</section>
<section class="card"><div class="card-head"><h2>按重要度分布</h2><span class="note">本月完成的计划按重要程度</span></div>${importanceChart(report)}</section></div>
<section class="card"><div class="card-head"><h2>按标签完成分布</h2><span class="note">一计划多标签时分别计数，故合计可能大于完成总数</span></div>${tagChart(report)}</section>
${detailCard(report)}
${footer(report, ticks)}
</div>
<script type="application/json" id="kesto-report-data">${trusted(dataElementJson(report))}</script>
<script>${trusted(tableScript())}</script>
</body>
</html>
`;
  return markupText(page);
}
