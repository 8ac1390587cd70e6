// The ads bridge through the real IPC in the window: every command's desktop answer or
// error object (keys in the order sent), the configure rules, the shell's refusal of
// unreadable options, initialise with its event to a page listener, destroy.
const ipc = window.__BREVINO_IPC__;
const call = async (command, args) => {
  try {
    return { ok: JSON.stringify(await ipc.invoke(`plugin:placard|${command}`, args)) };
  } catch (e) {
    return { error: typeof e === 'string' ? e : JSON.stringify(e) };
  }
};
const unsupported = JSON.stringify({ code: 'UNSUPPORTED_PLATFORM', message: 'this API is not supported on linux' });
const status = (initialized, testing) => JSON.stringify({
  initialized, platform: 'linux', testing, consentStatus: 'unknown', trackingStatus: 'notAvailable',
  interstitialReady: false, rewardedReady: false, bannerVisible: false,
});
const badUnit = (id) => JSON.stringify({
  code: 'INVALID_CONFIGURATION',
  message: `invalid configuration: \`${id}\` is not a valid Ad Unit ID; expected the \`ca-app-pub-<publisher id>/<ad unit id>\` shape from the AdMob console`,
});
const required = JSON.stringify({
  code: 'INVALID_CONFIGURATION',
  message: 'invalid configuration: an AdMob App ID is required: set `appId` or the per-platform `androidAppId`/`iosAppId` in `AdMob.initialize()` (or in the `plugins > placard` section of config/application_config.cpp)',
});
const refusal = (command) => (a) => typeof a.error === 'string' && a.error.startsWith(`invalid args \`options\` for command \`${command}\`: `);
const ok = (value) => (a) => a.ok === value;
const failsWith = (value) => (a) => a.error === value;

const events = [];
await ipc.invoke('plugin:event|listen', { event: 'admob://initialized', handler: ipc.transformCallback((m) => events.push(m.payload)) });

const unit = (n) => `ca-app-pub-1234567890123456/${n}`;
const steps = [
  ['get_status', {}, ok(status(false, false))],
  ['is_supported', {}, ok('false')],
  ['get_consent_status', {}, ok('{"status":"unknown"}')],
  ['get_tracking_authorization_status', {}, ok('{"status":"notAvailable"}')],
  ['request_tracking_authorization', {}, ok('{"status":"notAvailable"}')],
  ['get_tracking_authorization_status', {}, ok('{"status":"notAvailable"}')],
  ['is_interstitial_ready', {}, ok('false')],
  ['is_rewarded_ready', {}, ok('false')],
  ['is_banner_visible', {}, ok('false')],
  ['request_consent', {}, failsWith(unsupported)],
  ['load_interstitial', undefined, failsWith(unsupported)],
  ['load_interstitial', { options: { adUnitId: unit(1111111111) } }, failsWith(unsupported)],
  ['show_interstitial', {}, failsWith(unsupported)],
  ['destroy_interstitial', {}, failsWith(unsupported)],
  ['load_rewarded', undefined, failsWith(unsupported)],
  ['show_rewarded', {}, failsWith(unsupported)],
  ['destroy_rewarded', {}, failsWith(unsupported)],
  ['show_banner', undefined, failsWith(unsupported)],
  ['show_banner', { options: { position: 'top', size: 'mediumRectangle' } }, failsWith(unsupported)],
  ['hide_banner', {}, failsWith(unsupported)],
  ['set_banner_position', { options: { position: 'top' } }, failsWith(unsupported)],
  ['set_banner_position', { options: { position: { bottom: null } } }, failsWith(unsupported)],
  ['destroy_banner', {}, failsWith(unsupported)],
  ['destroy', {}, ok('null')],
  // Refused by the shell before the command runs: a plain text naming `options`.
  ['set_banner_position', { options: { position: 'left' } }, refusal('set_banner_position')],
  ['set_banner_position', { options: { position: { bottom: 1 } } }, refusal('set_banner_position')],
  ['set_banner_position', {}, refusal('set_banner_position')],
  ['configure', {}, refusal('configure')],
  ['configure', { options: { adUnitIds: null } }, refusal('configure')],
  ['load_interstitial', { options: 'x' }, refusal('load_interstitial')],
  ['show_banner', { options: [] }, refusal('show_banner')],
  ['initialize', { options: { isTesting: null } }, refusal('initialize')],
  ['initialize', { options: [null, null, null, false, false, false, false, false, null] }, refusal('initialize')],
  // The configure rules.
  ['configure', { options: {} }, ok('null')],
  ['configure', { options: { adUnitIds: { banner: unit(1111111111) } } }, ok('null')],
  ['configure', { options: { adUnitIds: { interstitial: unit(2222222222) } } }, ok('null')],
  ['configure', { options: { adUnitIds: { interstitial: 'bad i', banner: 'bad b' } } }, failsWith(badUnit('bad b'))],
  ['configure', { options: { adUnitIds: { banner: unit(1111111111), rewarded: ' x' } } }, failsWith(badUnit(' x'))],
  // Not handled here though the capability lists them.
  ['register_listener', {}, failsWith('Command plugin:placard|register_listener not found')],
  ['remove_listener', {}, failsWith('Command plugin:placard|remove_listener not found')],
  // Initialise: failures leave it uninitialised; then once, with its event.
  ['initialize', {}, failsWith(required)],
  ['initialize', { options: { androidAppId: 'ca-app-pub-1234567890123456~1234567890' } }, failsWith(required)],
  ['initialize', { options: { appId: 'ca-app-pub-1~2' } }, failsWith(JSON.stringify({
    code: 'INVALID_CONFIGURATION',
    message: 'invalid configuration: `ca-app-pub-1~2` is not a valid AdMob App ID; expected the `ca-app-pub-<publisher id>~<app id>` shape from the AdMob console',
  }))],
  ['get_status', {}, ok(status(false, false))],
  ['initialize', { options: { isTesting: true } }, ok('{"initialized":true,"platform":"linux","testing":true}')],
  ['get_status', {}, ok(status(true, true))],
  ['initialize', { options: { appId: 'broken', isTesting: false } }, ok('{"initialized":true,"platform":"linux","testing":true}')],
  ['destroy', {}, ok('null')],
  ['get_status', {}, ok(status(false, true))],
  ['initialize', { options: ['ca-app-pub-1234567890123456~1234567890'] }, ok('{"initialized":true,"platform":"linux","testing":false}')],
  ['get_status', {}, ok(status(true, false))],
];
const wrong = [];
for (const [command, args, test] of steps) {
  const got = await call(command, args);
  if (!test(got)) wrong.push({ command, args, got });
}
await until(() => events.length >= 2, 20000);
await wait(200);
const eventsOk = JSON.stringify(events) === JSON.stringify([{ platform: 'linux', testing: true }, { platform: 'linux', testing: false }]);
return (wrong.length === 0 && eventsOk) || { wrong, events };
