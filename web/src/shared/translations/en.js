// @ts-check
export default {
  'tab.home': 'Home',
  'tab.stats': 'Stats',
  'tab.admin': 'Admin',

  'settings.heading': 'Settings',
  'settings.server': 'Server',
  'settings.token': 'Token',
  'settings.save': 'Save',
  'settings.language': 'Language',
  'settings.showToken': 'Show',
  'settings.hideToken': 'Hide',
  'settings.tokenWarning':
    'The token is your session: never share it. Whoever has it can use the app as you.',

  'discord.login': 'Sign in with Discord',
  'discord.waiting': 'Waiting for Discord login in your browser...',
  'discord.couldNotOpen':
    'Could not open the browser to sign in. Check that Windows has a default browser and try again.',
  'discord.loggedInAs': 'Logged in as {name}',
  'discord.expired': 'Login expired or failed. Please try again.',
  'discord.switchAccount': 'Switch account',

  'advanced.summary': 'Advanced: server & manual token',

  'status.notConnected': 'Not connected',
  'status.connectedAs': 'Connected as {name}',
  'status.notConnectedError': 'Not connected. {error}',
  'status.missingRole':
    "Your Discord account is in the VORN server but doesn't have the VORN ZELK access role. Ask an admin to give it to you, then sign in again.",
  'status.notMember':
    "This Discord account is not a member of the VORN server, so it can't use VORN ZELK.",
  'status.sessionEnded':
    'Your session ended because you signed in on another PC (one session per member). Sign in again with Discord to use it here.',

  'org.heading': 'Organization',
  'org.unassigned': 'Unassigned',
  'org.save': 'Save',

  'emergency.heading': 'Emergency alert',
  'emergency.hint': 'This shortcut works at any time, even with the app in the background:',
  'emergency.requestHelp': 'Request help now',
  'emergency.buttonNoVoice': 'The button sends the alert without voice.',

  'hotkey.change': 'Change',
  'hotkey.pressKeys': 'Press keys...',
  'hotkey.registerError':
    "{shortcut} can't be used as the alert key: another program may already be using it, or Windows doesn't allow it. Try another combination.",
  'hotkey.takenByOtherCopy':
    'The alert key {shortcut} is not working here: another copy of VORN ZELK is open and already has it. Close the other copy (icon next to the clock > Quit) and press Retry.',
  'hotkey.takenByOther':
    'The alert key {shortcut} is not working: another program already uses it. Close that program and press Retry, or choose another key.',
  'hotkey.retry': 'Retry',

  'calls.heading': 'Active calls',
  'calls.none': 'No active calls',
  'calls.needsHelp': '{name} needs help',
  'calls.responding': 'Responding: {names}',
  'calls.noOneYet': 'no one yet',
  'calls.onMyWay': 'On my way',
  'calls.closeConfirm': 'Close & confirm',
  'calls.confirmClose': 'Confirm close',
  'calls.cancel': 'Cancel',
  'calls.showedUp': '{name} showed up',
  'calls.noResponses': 'No one responded to this call.',
  'calls.youreOnYourWay': "✓ You're on your way",

  'stats.heading': 'Statistics',
  'stats.searchPlaceholder': 'Search members...',
  'stats.none': 'No results',
  'stats.line': 'requested {req} · helped {helped}',

  'admin.heading': 'Administration',
  'admin.searchPlaceholder': 'Search members...',
  'admin.admin': '(admin)',
  'admin.ban': 'Ban',
  'admin.unban': 'Unban',
  'admin.resetStats': 'Reset stats',
  'admin.resetConfirm': 'Reset stats for everyone back to zero? This cannot be undone.',

  'overlay.needsHelp': '{name} needs help',
  'overlay.onMyWay': 'On my way',
  'overlay.dismiss': 'Dismiss',
  'overlay.comingToHelp': '{name} is coming to help you',
  'overlay.voiceFrom': '🎙 {name} says:',
  'overlay.alertSent': 'Alert sent',
  'overlay.alertFailed': 'Alert NOT sent',
  'overlay.failNetwork':
    'No connection to the server. Check your connection and press the key again.',
  'overlay.failWait': 'You have to wait {secs} s before sending another alert.',
  'overlay.failWaitNoSecs': 'You have to wait a little before sending another alert (up to 60 s).',
  'overlay.failSession': 'Your session has expired. Open VORN ZELK and sign in again.',
  'overlay.failDenied':
    'The server rejected the alert: your account has no access. Open VORN ZELK to see why.',
  'overlay.failOther':
    'The server had a problem and did not accept the alert. Press the key again.',

  'voice.heading': 'Voice test',
  'voice.hint':
    'Speak in the app language. Audio stays on this PC; nothing is sent to the server.',
  'voice.download': 'Download speech model',
  'voice.modelReady': 'Voice messages ready: hold the shortcut and speak.',
  'voice.modelMissing':
    'Voice messages need the speech model ({size} MB). Until it is downloaded, the shortcut only sends the alert.',
  'voice.downloading': 'Downloading the speech model...',
  'voice.progress': '{pct}% · {done} / {total} MB',
  'voice.downloadFailed':
    'The download failed. Check your internet connection and free disk space, then try again.',
  'voice.hold': 'Hold to talk',
  'voice.release': 'Recording... release to transcribe',
  'voice.recording': 'Recording {secs} s (max 15 s)',
  'voice.transcribing': 'Transcribing...',
  'voice.tooShort': 'Too short (under 0.4 s): treated as a normal press, no voice.',
  'voice.noSpeech': 'No speech heard.',
  'voice.times': 'Audio {audio} s · transcription {tr} s',
  'voice.speakIn': 'Speak in: {lang}',
  'voice.downloadFirst': 'Download the speech model first',
  'voice.micFailed':
    'Could not use the microphone. Check that it is connected and that VORN ZELK is allowed to use it.',
  'voice.transcribeFailed': 'Could not transcribe the recording. Try again.',
  'voice.modelCheckFailed': 'Could not check the speech model. Close VORN ZELK and open it again.',

  'voiceAlert.recording': 'Recording voice message... release the shortcut to send it.',
  'voiceAlert.transcribing': 'Transcribing voice message...',
  'voiceAlert.sent': 'Voice message sent: "{text}"',
  'voiceAlert.filtered': 'No voice message sent: nothing clear was heard.',
  'voiceAlert.noCall': 'Voice message not sent: the alert itself could not be sent.',
  'voiceAlert.micError': 'Microphone not available: the alert went out, but without voice.',
  'voiceAlert.error': 'Voice message not sent (the alert did go out). {reason}',

  'startup.withWindows': 'Start with Windows',
  'startup.minimized': 'Start minimized (only the icon next to the clock, when Windows starts it)',
  'startup.promptTitle': 'Start VORN ZELK with Windows?',
  'startup.promptText':
    'Recommended: the alert shortcut and pop-ups will work as soon as you turn on your PC, without having to remember to open the app. It will start minimized, as an icon next to the clock. You can change this later in Settings.',
  'startup.yes': 'Yes, enable',
  'startup.no': 'Not now',
  'startup.error':
    'Could not change starting with Windows. Try again; if it keeps failing, change it in Windows Settings > Apps > Startup.',
  'startup.disabledByUser':
    "Starting with Windows was turned off in Windows' settings. To turn it back on, open Settings > Apps > Startup and enable VORN ZELK.",
  'startup.disabledByPolicy':
    'Starting with Windows is blocked by a policy on this PC (set by its administrator).',
  'startup.openSettings': 'Open startup settings',
  'startup.micHeading': 'Microphone',

  'update.available': 'A new version is available: {version}',
  'update.download': 'Download',

  'demo.tryWithout': 'Try without an account (demo)',
  'demo.banner':
    'Demo mode: no real alerts are sent and nothing connects to the server. Press the alert key or the red button to see how an alert arrives.',
  'demo.exit': 'Exit demo',
  'demo.showExample': 'Show an example alert',
  'demo.status': 'Demo mode: not connected. Sign in with Discord to use the real alerts.',
  'demo.label': 'DEMO',
  'demo.pilotName': 'Example pilot',
  'demo.responded': "Demo: in real use, the pilot would now know you're on your way.",
  'demo.alertSent': 'Alert sent (DEMO: nothing was sent)',

  'privacy.link': 'Privacy policy',

  'install.directPresent':
    "The installer version of VORN ZELK is also installed on this PC. Uninstall it so the two don't fight over the alert key.",
  'install.openApps': 'Open installed apps',

  'mic.pending':
    "Windows hasn't been asked for microphone permission yet. Voice messages need it; the alert works without it.",
  'mic.denied_app':
    "VORN ZELK does not have microphone permission. Alerts still go out, but without voice. You can allow it in Windows' privacy settings.",
  'mic.denied_desktop':
    'Windows does not let desktop apps use the microphone. Alerts still go out, but without voice. Turn on "Let desktop apps access your microphone" in Windows\' privacy settings.',
  'mic.disabled_global':
    "The microphone is turned off in Windows' privacy settings. Alerts still go out, but without voice.",
  'mic.no_device':
    'No microphone found. Alerts still go out, but without voice. Plug in a microphone to send voice messages.',
  'mic.openSettings': 'Open microphone privacy settings',
  'mic.request': 'Ask for permission',
  'mic.ready': 'Microphone ready for voice messages.',
  'mic.checking': 'Checking the microphone… If Windows asks, allow it.',

  'error.network': 'No connection to the server. Check your internet connection.',
  'error.session': 'Your session is no longer valid. Sign in again with Discord.',
  'error.banned': 'Your account is blocked in VORN ZELK. Talk to an admin.',
  'error.denied': 'The server did not allow it for your account.',
  'error.callClosed': 'That call is already closed.',
  'error.wait': 'Too many attempts in a short time. Wait a moment and try again.',
  'error.server': 'The server is having problems right now. Try again in a few minutes.',
  'error.unexpected': 'Something went wrong. Try again in a moment.',
};
