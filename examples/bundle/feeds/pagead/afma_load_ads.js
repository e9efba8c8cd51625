// The example ad server's ad script: it reads the request the ad page was given and names
// the ad document for it, as a real ad script names the ad it chose.
var request = window.google_afma_request || {};
location.href = 'gmsg://x/loadAdURL?src=' +
    encodeURIComponent('http://127.0.0.1:28470/google_ad.html?k=' + encodeURIComponent(request.k || '')) +
    '&style=' + encodeURIComponent('background-color:#1d3f66;');
