// @ts-check
export default {
  'tab.home': 'Start',
  'tab.stats': 'Statistik',
  'tab.admin': 'Admin',

  'settings.heading': 'Einstellungen',
  'settings.server': 'Server',
  'settings.token': 'Token',
  'settings.save': 'Speichern',
  'settings.language': 'Sprache',
  'settings.showToken': 'Anzeigen',
  'settings.hideToken': 'Verbergen',
  'settings.tokenWarning':
    'Der Token ist deine Sitzung: Gib ihn niemals weiter. Wer ihn hat, kann die App in deinem Namen nutzen.',

  'discord.login': 'Mit Discord anmelden',
  'discord.waiting': 'Warte auf die Discord-Anmeldung in deinem Browser...',
  'discord.couldNotOpen':
    'Der Browser für die Anmeldung konnte nicht geöffnet werden. Prüfe, ob Windows einen Standardbrowser hat, und versuche es erneut.',
  'discord.loggedInAs': 'Angemeldet als {name}',
  'discord.expired': 'Die Anmeldung ist abgelaufen oder fehlgeschlagen. Bitte versuche es erneut.',
  'discord.switchAccount': 'Konto wechseln',

  'advanced.summary': 'Erweitert: Server und manueller Token',

  'status.notConnected': 'Nicht verbunden',
  'status.connectedAs': 'Verbunden als {name}',
  'status.notConnectedError': 'Nicht verbunden. {error}',
  'status.missingRole':
    'Dein Discord-Konto ist auf dem VORN-Server, hat aber nicht die Zugriffsrolle für VORN ZELK. Bitte einen Admin, sie dir zu geben, und melde dich dann erneut an.',
  'status.notMember':
    'Dieses Discord-Konto ist kein Mitglied des VORN-Servers und kann VORN ZELK daher nicht nutzen.',
  'status.sessionEnded':
    'Deine Sitzung wurde beendet, weil du dich an einem anderen PC angemeldet hast (eine Sitzung pro Mitglied). Melde dich erneut mit Discord an, um sie hier zu nutzen.',

  'org.heading': 'Organisation',
  'org.unassigned': 'Nicht zugewiesen',
  'org.save': 'Speichern',

  'emergency.heading': 'Notruf',
  'emergency.hint':
    'Dieses Tastenkürzel funktioniert jederzeit, auch wenn die App im Hintergrund läuft:',
  'emergency.requestHelp': 'Jetzt Hilfe anfordern',
  'emergency.buttonNoVoice': 'Die Schaltfläche sendet den Alarm ohne Sprache.',

  'hotkey.change': 'Ändern',
  'hotkey.pressKeys': 'Tasten drücken...',
  'hotkey.registerError':
    '{shortcut} kann nicht als Alarmtaste verwendet werden: Ein anderes Programm nutzt sie möglicherweise schon, oder Windows erlaubt es nicht. Versuche eine andere Kombination.',
  'hotkey.takenByOtherCopy':
    'Die Alarmtaste {shortcut} funktioniert hier nicht: Eine andere Kopie von VORN ZELK ist geöffnet und belegt sie bereits. Schließe die andere Kopie (Symbol neben der Uhr > Quit) und drücke auf Erneut versuchen.',
  'hotkey.takenByOther':
    'Die Alarmtaste {shortcut} funktioniert nicht: Ein anderes Programm nutzt sie bereits. Schließe dieses Programm und drücke auf Erneut versuchen, oder wähle eine andere Taste.',
  'hotkey.retry': 'Erneut versuchen',

  'calls.heading': 'Aktive Rufe',
  'calls.none': 'Keine aktiven Rufe',
  'calls.needsHelp': '{name} braucht Hilfe',
  'calls.responding': 'Unterwegs: {names}',
  'calls.noOneYet': 'noch niemand',
  'calls.onMyWay': 'Bin unterwegs',
  'calls.closeConfirm': 'Schließen und bestätigen',
  'calls.confirmClose': 'Schließen bestätigen',
  'calls.cancel': 'Abbrechen',
  'calls.showedUp': '{name} ist gekommen',
  'calls.noResponses': 'Niemand hat auf diesen Ruf reagiert.',
  'calls.youreOnYourWay': '✓ Du bist unterwegs',

  'stats.heading': 'Statistik',
  'stats.searchPlaceholder': 'Mitglieder suchen...',
  'stats.none': 'Keine Ergebnisse',
  'stats.line': 'angefordert {req} · geholfen {helped}',

  'admin.heading': 'Verwaltung',
  'admin.searchPlaceholder': 'Mitglieder suchen...',
  'admin.admin': '(Admin)',
  'admin.ban': 'Sperren',
  'admin.unban': 'Entsperren',
  'admin.resetStats': 'Statistik zurücksetzen',
  'admin.resetConfirm':
    'Die Statistik aller Mitglieder auf null zurücksetzen? Das kann nicht rückgängig gemacht werden.',

  'overlay.needsHelp': '{name} braucht Hilfe',
  'overlay.onMyWay': 'Bin unterwegs',
  'overlay.dismiss': 'Ausblenden',
  'overlay.comingToHelp': '{name} kommt dir zu Hilfe',
  'overlay.voiceFrom': '🎙 {name} sagt:',
  'overlay.alertSent': 'Alarm gesendet',
  'overlay.alertFailed': 'Alarm NICHT gesendet',
  'overlay.failNetwork':
    'Keine Verbindung zum Server. Prüfe deine Verbindung und drücke die Taste erneut.',
  'overlay.failWait': 'Du musst {secs} s warten, bevor du einen weiteren Alarm sendest.',
  'overlay.failWaitNoSecs':
    'Du musst kurz warten, bevor du einen weiteren Alarm sendest (bis zu 60 s).',
  'overlay.failSession':
    'Deine Sitzung ist abgelaufen. Öffne VORN ZELK und melde dich erneut an.',
  'overlay.failDenied':
    'Der Server hat den Alarm abgelehnt: Dein Konto hat keinen Zugriff. Öffne VORN ZELK, um den Grund zu sehen.',
  'overlay.failOther':
    'Der Server hatte ein Problem und hat den Alarm nicht angenommen. Drücke die Taste erneut.',

  'voice.heading': 'Sprachtest',
  'voice.hint':
    'Sprich in der Sprache der App. Die Aufnahme bleibt auf diesem PC; nichts wird an den Server gesendet.',
  'voice.download': 'Sprachmodell herunterladen',
  'voice.modelReady': 'Sprachnachrichten bereit: Halte das Tastenkürzel gedrückt und sprich.',
  'voice.modelMissing':
    'Sprachnachrichten brauchen das Sprachmodell ({size} MB). Bis es heruntergeladen ist, sendet das Tastenkürzel nur den Alarm.',
  'voice.downloading': 'Sprachmodell wird heruntergeladen...',
  'voice.progress': '{pct} % · {done} / {total} MB',
  'voice.downloadFailed':
    'Der Download ist fehlgeschlagen. Prüfe deine Internetverbindung und den freien Speicherplatz und versuche es dann erneut.',
  'voice.hold': 'Zum Sprechen gedrückt halten',
  'voice.release': 'Aufnahme... zum Transkribieren loslassen',
  'voice.recording': 'Aufnahme {secs} s (max. 15 s)',
  'voice.transcribing': 'Wird transkribiert...',
  'voice.tooShort':
    'Zu kurz (unter 0,4 s): wird wie ein normaler Tastendruck behandelt, ohne Sprache.',
  'voice.noSpeech': 'Keine Sprache erkannt.',
  'voice.times': 'Audio {audio} s · Transkription {tr} s',
  'voice.speakIn': 'Sprich auf: {lang}',
  'voice.downloadFirst': 'Lade zuerst das Sprachmodell herunter',
  'voice.micFailed':
    'Das Mikrofon konnte nicht verwendet werden. Prüfe, ob es angeschlossen ist und ob VORN ZELK es verwenden darf.',
  'voice.transcribeFailed':
    'Die Aufnahme konnte nicht transkribiert werden. Versuche es erneut.',
  'voice.modelCheckFailed':
    'Das Sprachmodell konnte nicht geprüft werden. Schließe VORN ZELK und öffne es erneut.',

  'voiceAlert.recording':
    'Sprachnachricht wird aufgenommen... lass das Tastenkürzel los, um sie zu senden.',
  'voiceAlert.transcribing': 'Sprachnachricht wird transkribiert...',
  'voiceAlert.sent': 'Sprachnachricht gesendet: "{text}"',
  'voiceAlert.filtered': 'Keine Sprachnachricht gesendet: Es war nichts deutlich zu hören.',
  'voiceAlert.noCall':
    'Sprachnachricht nicht gesendet: Der Alarm selbst konnte nicht gesendet werden.',
  'voiceAlert.micError':
    'Mikrofon nicht verfügbar: Der Alarm wurde gesendet, aber ohne Sprache.',
  'voiceAlert.error':
    'Sprachnachricht nicht gesendet (der Alarm wurde gesendet). {reason}',

  'startup.withWindows': 'Mit Windows starten',
  'startup.minimized':
    'Minimiert starten (nur das Symbol neben der Uhr, wenn Windows es startet)',
  'startup.promptTitle': 'VORN ZELK mit Windows starten?',
  'startup.promptText':
    'Empfohlen: Das Alarm-Tastenkürzel und die Einblendungen funktionieren, sobald du deinen PC einschaltest, ohne dass du daran denken musst, die App zu öffnen. Sie startet minimiert, als Symbol neben der Uhr. Du kannst das später in den Einstellungen ändern.',
  'startup.yes': 'Ja, aktivieren',
  'startup.no': 'Jetzt nicht',
  'startup.error':
    'Der Start mit Windows konnte nicht geändert werden. Versuche es erneut; wenn es weiterhin fehlschlägt, ändere es in den Windows-Einstellungen > Apps > Autostart.',
  'startup.disabledByUser':
    'Der Start mit Windows wurde in den Windows-Einstellungen ausgeschaltet. Um ihn wieder einzuschalten, öffne Einstellungen > Apps > Autostart und aktiviere VORN ZELK.',
  'startup.disabledByPolicy':
    'Der Start mit Windows ist auf diesem PC durch eine Richtlinie gesperrt (von seinem Administrator festgelegt).',
  'startup.openSettings': 'Autostart-Einstellungen öffnen',
  'startup.micHeading': 'Mikrofon',

  'update.available': 'Eine neue Version ist verfügbar: {version}',
  'update.download': 'Herunterladen',

  'demo.tryWithout': 'Ohne Konto ausprobieren (Demo)',
  'demo.banner':
    'Demomodus: Es werden keine echten Alarme gesendet und nichts verbindet sich mit dem Server. Drücke die Alarmtaste oder die rote Schaltfläche, um zu sehen, wie ein Alarm ankommt.',
  'demo.exit': 'Demo beenden',
  'demo.showExample': 'Beispielalarm anzeigen',
  'demo.status':
    'Demomodus: nicht verbunden. Melde dich mit Discord an, um die echten Alarme zu nutzen.',
  'demo.label': 'DEMO',
  'demo.pilotName': 'Beispielpilot',
  'demo.responded':
    'Demo: Im echten Einsatz wüsste der Pilot jetzt, dass du unterwegs bist.',
  'demo.alertSent': 'Alarm gesendet (DEMO: nichts wurde gesendet)',

  'privacy.link': 'Datenschutzerklärung',

  'install.directPresent':
    'Die Installer-Version von VORN ZELK ist ebenfalls auf diesem PC installiert. Deinstalliere sie, damit sich die beiden nicht um die Alarmtaste streiten.',
  'install.openApps': 'Installierte Apps öffnen',

  'mic.pending':
    'Windows wurde noch nicht um die Mikrofonberechtigung gebeten. Sprachnachrichten brauchen sie; der Alarm funktioniert auch ohne.',
  'mic.denied_app':
    'VORN ZELK hat keine Mikrofonberechtigung. Alarme werden weiterhin gesendet, aber ohne Sprache. Du kannst sie in den Datenschutzeinstellungen von Windows erlauben.',
  'mic.denied_desktop':
    'Windows lässt Desktop-Apps nicht auf das Mikrofon zugreifen. Alarme werden weiterhin gesendet, aber ohne Sprache. Schalte "Desktop-Apps den Zugriff auf Ihr Mikrofon erlauben" in den Datenschutzeinstellungen von Windows ein.',
  'mic.disabled_global':
    'Das Mikrofon ist in den Datenschutzeinstellungen von Windows ausgeschaltet. Alarme werden weiterhin gesendet, aber ohne Sprache.',
  'mic.no_device':
    'Kein Mikrofon gefunden. Alarme werden weiterhin gesendet, aber ohne Sprache. Schließe ein Mikrofon an, um Sprachnachrichten zu senden.',
  'mic.openSettings': 'Mikrofon-Datenschutzeinstellungen öffnen',
  'mic.request': 'Berechtigung anfragen',
  'mic.ready': 'Mikrofon bereit für Sprachnachrichten.',
  'mic.checking': 'Mikrofon wird geprüft… Wenn Windows fragt, erlaube es.',

  'error.network': 'Keine Verbindung zum Server. Prüfe deine Internetverbindung.',
  'error.session': 'Deine Sitzung ist nicht mehr gültig. Melde dich erneut mit Discord an.',
  'error.banned': 'Dein Konto ist in VORN ZELK gesperrt. Sprich mit einem Admin.',
  'error.denied': 'Der Server hat das für dein Konto nicht erlaubt.',
  'error.callClosed': 'Dieser Ruf ist bereits geschlossen.',
  'error.wait':
    'Zu viele Versuche in kurzer Zeit. Warte einen Moment und versuche es erneut.',
  'error.server':
    'Der Server hat gerade Probleme. Versuche es in ein paar Minuten erneut.',
  'error.unexpected': 'Etwas ist schiefgelaufen. Versuche es gleich noch einmal.',
};
