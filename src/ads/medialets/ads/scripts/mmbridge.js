// The page side of the ad bridge. Every HTML ad page carries this script: it defines the
// Device object (also reachable as MMBridge) through which the page talks to the app.
// The page calls the app by navigating to "mmbridge:" URLs; the app answers by calling
// the set() functions below in the page.

if (typeof $ === 'undefined') {
    var $ = function (id) { return document.getElementById(id); };
}
if (typeof console === 'undefined') {
    var console = { log: function () {} };
}

function call_MMBridgeFunc(funcargs) {
    window.location = 'mmbridge:' + funcargs;
}

// ---- Tracking events: queued, then sent together after 100 ms (or at unload)

var MMTrackingQueue = { events: [], flushTimer: null };

function MMFlushTrackingEvents() {
    if (MMTrackingQueue.flushTimer !== null) {
        clearTimeout(MMTrackingQueue.flushTimer);
        MMTrackingQueue.flushTimer = null;
    }
    if (MMTrackingQueue.events.length === 0) return;
    var events = MMTrackingQueue.events;
    MMTrackingQueue.events = [];
    var escaped = [];
    for (var i = 0; i < events.length; i++) escaped.push(encodeURIComponent(events[i]));
    call_MMBridgeFunc('batchedEvents?' + escaped.join('&'));
}

function queueTrackingEvent(eventType, eventKey, eventVal) {
    var event = encodeURIComponent(eventType);
    if (eventKey !== undefined || eventVal !== undefined) {
        var parts = [];
        if (eventKey !== undefined) parts.push('key=' + encodeURIComponent(eventKey));
        if (eventVal !== undefined) parts.push('val=' + encodeURIComponent(eventVal));
        event += '?' + parts.join('&');
    }
    MMTrackingQueue.events.push(event);
    if (MMTrackingQueue.flushTimer === null) MMTrackingQueue.flushTimer = setTimeout(MMFlushTrackingEvents, 100);
}

(function () {
    var pageUnload = window.onunload;
    window.onunload = function () {
        MMFlushTrackingEvents();
        if (typeof pageUnload === 'function') return pageUnload.apply(this, arguments);
    };
})();

// ---- The Device object

var Device = (function () {
    var device = {
        available: false,
        bridgeVersion: null,
        model: null,
        version: null,
        uuid: null,
        initCallback: null,
        sendTimestampsEnabled: false
    };

    function notSupported() {
        alert('MMBridge/PhoneGap is not supported!');
    }

    // Calls into the app; a page outside an app reports that the bridge is missing.
    function exec(command) {
        try {
            call_MMBridgeFunc(command);
        } catch (e) {
            notSupported();
        }
    }

    // A value the app sends on request: init(func) names the callback, get() asks,
    // set(value) is the app's answer.
    function requestedValue(command) {
        var holder = { value: null, callback: null };
        holder.init = function (func) { holder.callback = func; };
        holder.set = function (value) {
            holder.value = value;
            if (typeof holder.callback === 'function') holder.callback(value);
        };
        holder.get = function () { exec(command); return holder.value; };
        return holder;
    }

    // A notice from the app: init(func) names the callback, set() fires it.
    function notice() {
        var holder = { callback: null };
        holder.init = function (func) { holder.callback = func; };
        holder.set = function () { if (typeof holder.callback === 'function') holder.callback(); };
        return holder;
    }

    function timestamp() {
        return device.sendTimestampsEnabled ? '&_MM_Timestamp=' + Math.floor(new Date().getTime() / 1000) : '';
    }

    device.init = function (bridgeVersion, model, version, uuid) {
        device.bridgeVersion = bridgeVersion;
        device.model = model;
        device.version = version;
        device.uuid = uuid;
        device.available = true;
        if (typeof device.initCallback === 'function') {
            var callback = device.initCallback;
            device.initCallback = null;
            callback();
        }
    };

    device.exec = exec;
    device.launchYoutube = function (urlStr) { exec('launchYoutube?url=' + encodeURIComponent(urlStr)); };
    device.log = function (message) { exec('log?message=' + encodeURIComponent(message)); };

    device.DeviceID = requestedValue('getDeviceID');
    device.SDKVersion = requestedValue('getSDKVersion');
    device.BatteryLevel = requestedValue('getBatteryLevel');
    device.AdData = {
        adID: requestedValue('getAdID'),
        onExpandStart: notice(),
        onExpandComplete: notice(),
        onCollapseStart: notice(),
        onCollapseComplete: notice()
    };

    device.Location = {
        lat: 0,
        lon: 0,
        available: false,
        callback: null,
        init: function (func) { device.Location.callback = func; },
        set: function (lat, lon, locationAvailable) {
            device.Location.lat = parseFloat(lat);
            device.Location.lon = parseFloat(lon);
            device.Location.available = parseInt(locationAvailable, 10) === 1;
            if (typeof device.Location.callback === 'function')
                device.Location.callback(device.Location.lat, device.Location.lon, device.Location.available);
        },
        get: function () { exec('getloc'); }
    };

    device.vibrate = function () { exec('vibrate'); };
    device.sendTimestamps = function (bSend) { device.sendTimestampsEnabled = !!bSend; };

    device.Orientation = {
        angle: 0,
        callback: null,
        init: function (func) { device.Orientation.callback = func; exec('initOrientation'); },
        get: function () { exec('initOrientation'); return device.Orientation.angle; },
        set: function (position) {
            device.Orientation.angle = parseInt(position, 10);
            if (typeof device.Orientation.callback === 'function') device.Orientation.callback(device.Orientation.angle);
        }
    };

    device.Acceleration = {
        accelX: 0, accelY: 0, accelZ: 0,
        rollingX: 0, rollingY: 0, rollingZ: 0,
        updateFreq: 1 / 40,
        shakeThreshold: 2.0,
        filteringFactor: 0.1,
        callback: null,
        shakeCallback: null,
        _callback: function (x, y, z, rx, ry, rz) {
            var a = device.Acceleration;
            a.accelX = parseFloat(x); a.accelY = parseFloat(y); a.accelZ = parseFloat(z);
            a.rollingX = parseFloat(rx); a.rollingY = parseFloat(ry); a.rollingZ = parseFloat(rz);
            if (typeof a.callback === 'function') a.callback(a.accelX, a.accelY, a.accelZ, a.rollingX, a.rollingY, a.rollingZ);
        },
        observe: function (bStart, optFreq) {
            var a = device.Acceleration;
            if (optFreq !== undefined) a.updateFreq = optFreq === 0 ? 1 / 40 : optFreq;
            exec('getaccel?start=' + (bStart ? 'true' : 'false') + '&freq=' + a.updateFreq +
                 '&filteringFactor=' + a.filteringFactor + '&shakeThreshold=' + a.shakeThreshold);
        }
    };

    device.playsound = function (soundname) {
        if (!device.available) {
            setTimeout(function () { device.playsound(soundname); }, 500);
            return;
        }
        exec('playsound?file=' + encodeURIComponent(soundname));
    };

    device.trackingEvent = {
        setString: function (key, val) { queueTrackingEvent('setTrackingEventString', key, val); },
        setDurationForKey: function (key, val) { queueTrackingEvent('setDurationForKey', key, val); },
        startTimerForKey: function (key) { queueTrackingEvent('startTimerForKey', key); },
        endTimerForKey: function (key) { queueTrackingEvent('endTimerForKey', key); },
        incrementKey: function (key) { queueTrackingEvent('incrementKey', key); },
        setNumber: function (key, val) { queueTrackingEvent('setTrackingEventNumber', key, val); },
        setValue: function (key, val) {
            if (typeof val === 'number') queueTrackingEvent('setTrackingEventNumber', key, val);
            else queueTrackingEvent('setTrackingEventString', key, val);
        },
        setValues: function (values) {
            for (var key in values)
                if (Object.prototype.hasOwnProperty.call(values, key)) device.trackingEvent.setValue(key, values[key]);
        }
    };

    device.sendData = function (dataobj, optDuration) {
        var pairs = [];
        for (var name in dataobj)
            if (Object.prototype.hasOwnProperty.call(dataobj, name))
                pairs.push(encodeURIComponent(name) + '=' + encodeURIComponent(dataobj[name]));
        var command = 'sendData?' + pairs.join('&');
        if (optDuration !== undefined) command += '&MMUserDuration=' + encodeURIComponent(optDuration);
        exec(command + timestamp());
    };

    device.dismissAd = function () { exec('dismissAd'); };
    device.expandAd = function () { exec('expandAd'); };
    device.launchApp = function (appURL, alternateID) {
        exec('launchApp?appURL=' + encodeURIComponent(appURL) + '&alternateID=' + encodeURIComponent(alternateID));
    };
    device.playVideo = function (videoURL, videoKey) {
        var command = 'playVideo?videoURL=' + encodeURIComponent(videoURL);
        if (videoKey !== undefined) command += '&videoKey=' + encodeURIComponent(videoKey);
        exec(command);
    };

    return device;
})();

var MMBridge = Device;
