// The texts and choices of the two report dialogs of the main page. Pure: the date is an
// argument.

// Years from five before to one after the current one, the current one selected.
export function yearChoices(today) {
  const year = today.getFullYear();
  const choices = [];
  for (let value = year - 5; value <= year + 1; value += 1) {
    choices.push({ value, label: `${value} 年`, selected: value === year });
  }
  return choices;
}

export function monthChoices(today) {
  const month = today.getMonth() + 1;
  return Array.from({ length: 12 }, (_, index) => ({ value: index + 1, label: `${index + 1} 月`, selected: index + 1 === month }));
}

const number = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

// The biweekly dialog's line of item counts; missing numbers read as 0.
export function biweeklyCountsText(counts) {
  const c = counts && typeof counts === 'object' ? counts : {};
  return `一、重点跟踪事项 ${number(c.sec1)} 条；二、上双周工作完成情况 ${number(c.sec2)} 条（已完成 ${number(c.sec2_done)} / 未完成 ${number(c.sec2_open)}）；三、下双周工作计划 ${number(c.sec3)} 条。`;
}

const PERIODS = [['prev', '上两周'], ['week', '本周'], ['next', '下双周（本周+下周）']];

// The three period lines: "上两周：2025-05-26 ~ 2025-06-08", "—" for a missing date.
export function biweeklyPeriodLines(period) {
  return PERIODS.map(([key, label]) => {
    const pair = period && Array.isArray(period[key]) ? period[key] : [];
    const day = (value) => (typeof value === 'string' && value !== '' ? value : '—');
    return `${label}：${day(pair[0])} ~ ${day(pair[1])}`;
  });
}

// The failure text of an answer {ok: false, error} or of a thrown error.
export function failureText(failure) {
  if (failure && typeof failure === 'object' && !(failure instanceof Error)) {
    return typeof failure.error === 'string' && failure.error !== '' ? failure.error : '未知错误';
  }
  return (failure && failure.message) || String(failure);
}
