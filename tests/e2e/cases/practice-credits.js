// The credits at the foot of the settings panel: the sound bank's readme and
// licence as a Markdown data URL, and the font licence, an asset beside the
// font, linked by its absolute URL; both open in a new context without a referrer.
await until(() => $('.topbar .icon-button'), 10000);
$('.topbar .icon-button').click();
await wait(300);
const links = [...document.querySelectorAll('.settings-credits .credits a')];
const r = { links: links.map((a) => [a.textContent, a.target, a.rel, a.getAttribute('href').slice(0, 40)]) };
const sound = links[0].getAttribute('href');
const m = /^data:text\/markdown;charset=utf-8;base64,(.+)$/.exec(sound);
const text = m ? new TextDecoder().decode(Uint8Array.from(atob(m[1]), (c) => c.charCodeAt(0))) : '';
r.sound = ['Fluid', 'Frank Wen', 'MIT', 'Permission is hereby granted'].map((w) => text.includes(w));
const font = links[1].getAttribute('href');
r.fontUrl = font;
const response = await fetch(font);
const licence = await response.text();
r.font = [response.ok, /MuseScore BVBA/.test(licence), /Reserved Font Name "Leland"/.test(licence), /SIL OPEN FONT LICENSE Version 1\.1/i.test(licence)];
const ok =
  links.length === 2 && links.every((a) => a.target === '_blank' && a.rel === 'noreferrer') &&
  r.sound.every(Boolean) && font.startsWith(location.origin + '/assets/') && r.font.every(Boolean);
return ok || r;
