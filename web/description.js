// The description the page sends in the watch's place. The computer's catalogue lists the
// page as a model of its own ("Phone (web page)") whose version line is the description's
// os text as it stands, so the card reads: the phone's model, "Phone (web page)", then
// "Android 14 · Chrome 156".

export const PAGE_MODEL = 'Web1,1';

// The browser's brands hold a made-up one ("Not A(Brand") that no one should show, and
// "Chromium" beside the browser built on it.
function browserOf(brands) {
  const real = brands.filter(({ brand }) => !/not.?a.?brand/i.test(brand));
  const named = real.find(({ brand }) => brand !== 'Chromium') ?? real[0];
  return named === undefined ? '' : `${named.brand.replace(/^Google /, '')} ${named.version}`;
}

// Only Android's platform version is the one its users know (Windows reports 15 for 11).
function systemOf(platform, platformVersion) {
  const major = platformVersion.split('.')[0];
  return platform === 'Android' && major !== '' ? `${platform} ${major}` : platform;
}

// hints: the browser's user-agent client hints (brands, platform, platformVersion, model),
// empty where it has none; battery: { level 0 to 1, charging }, or null where unknown.
export function describe(hints = {}, battery = null) {
  const { brands = [], platform = '', platformVersion = '', model = '' } = hints;
  return {
    model: PAGE_MODEL,
    os: [systemOf(platform, platformVersion), browserOf(brands)].filter((part) => part !== '').join(' \u00b7 '),
    battery: battery === null ? -1 : Math.round(battery.level * 100),
    charging: battery !== null && battery.charging,
    name: model.trim(),
  };
}
