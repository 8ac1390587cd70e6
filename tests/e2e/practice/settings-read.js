// Second run of the restart case: the panel shows what the first run chose.
await until(() => $('.topbar .icon-button'));
$('.topbar .icon-button').click();
await until(() => $('section.settings'));
const panel = $('section.settings');
const selects = [...panel.querySelectorAll('select')].map((s) => s.value);
const checks = [...panel.querySelectorAll('input[type=checkbox]')].map((c) => c.checked);
const delay = panel.querySelector('input[type=range]').value;
const site = [...panel.querySelectorAll('input[type=text]')].map((t) => t.value);
return {
  lang: document.documentElement.lang,
  heading: $('section.settings h2').textContent,
  demoSelect: !!$('select.chip.demo'),
  selects,
  checks,
  delay,
  site,
};
