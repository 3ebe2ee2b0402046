// @ts-check
export default {
  'tab.home': 'Inicio',
  'tab.stats': 'Estadísticas',
  'tab.admin': 'Admin',

  'settings.heading': 'Configuración',
  'settings.server': 'Servidor',
  'settings.token': 'Token',
  'settings.save': 'Guardar',
  'settings.language': 'Idioma',
  'settings.showToken': 'Mostrar',
  'settings.hideToken': 'Ocultar',
  'settings.tokenWarning':
    'El token es tu sesión: no lo compartas nunca. Quien lo tenga puede usar la app en tu nombre.',

  'discord.login': 'Iniciar sesión con Discord',
  'discord.waiting': 'Esperando el inicio de sesión de Discord en tu navegador...',
  'discord.couldNotOpen':
    'No se pudo abrir el navegador para iniciar sesión. Comprueba que Windows tiene un navegador predeterminado y vuelve a intentarlo.',
  'discord.loggedInAs': 'Sesión iniciada como {name}',
  'discord.expired': 'El inicio de sesión caducó o falló. Vuelve a intentarlo.',
  'discord.switchAccount': 'Cambiar de cuenta',

  'advanced.summary': 'Avanzado: servidor y token manual',

  'status.notConnected': 'No conectado',
  'status.connectedAs': 'Conectado como {name}',
  'status.notConnectedError': 'No conectado. {error}',
  'status.missingRole':
    'Tu cuenta de Discord está en el servidor de VORN, pero no tiene el rol de acceso a VORN ZELK. Pide a un admin que te lo asigne y vuelve a iniciar sesión.',
  'status.notMember':
    'Esta cuenta de Discord no es miembro del servidor de VORN, así que no puede usar VORN ZELK.',
  'status.sessionEnded':
    'Tu sesión terminó porque iniciaste sesión en otro PC (una sesión por miembro). Vuelve a iniciar sesión con Discord para usarla aquí.',

  'org.heading': 'Organización',
  'org.unassigned': 'Sin asignar',
  'org.save': 'Guardar',

  'emergency.heading': 'Alerta de emergencia',
  'emergency.hint': 'Este atajo funciona en cualquier momento, incluso con la app en segundo plano:',
  'emergency.requestHelp': 'Pedir ayuda ahora',
  'emergency.buttonNoVoice': 'El botón envía la alerta sin voz.',

  'hotkey.change': 'Cambiar',
  'hotkey.pressKeys': 'Pulsa las teclas...',
  'hotkey.registerError':
    '{shortcut} no se puede usar como tecla de alerta: puede que otro programa ya la esté usando o que Windows no lo permita. Prueba otra combinación.',
  'hotkey.takenByOtherCopy':
    'La tecla de alerta {shortcut} no funciona aquí: hay otra copia de VORN ZELK abierta que ya la tiene. Cierra la otra copia (icono junto al reloj > Quit) y pulsa Reintentar.',
  'hotkey.takenByOther':
    'La tecla de alerta {shortcut} no funciona: otro programa ya la usa. Cierra ese programa y pulsa Reintentar, o elige otra tecla.',
  'hotkey.retry': 'Reintentar',

  'calls.heading': 'Llamadas activas',
  'calls.none': 'No hay llamadas activas',
  'calls.needsHelp': '{name} necesita ayuda',
  'calls.responding': 'Acuden: {names}',
  'calls.noOneYet': 'nadie todavía',
  'calls.onMyWay': 'Voy para allá',
  'calls.closeConfirm': 'Cerrar y confirmar',
  'calls.confirmClose': 'Confirmar cierre',
  'calls.cancel': 'Cancelar',
  'calls.showedUp': '{name} se presentó',
  'calls.noResponses': 'Nadie respondió a esta llamada.',
  'calls.youreOnYourWay': '✓ Vas de camino',

  'stats.heading': 'Estadísticas',
  'stats.searchPlaceholder': 'Buscar miembros...',
  'stats.none': 'Sin resultados',
  'stats.line': 'pidió {req} · ayudó {helped}',

  'admin.heading': 'Administración',
  'admin.searchPlaceholder': 'Buscar miembros...',
  'admin.admin': '(admin)',
  'admin.ban': 'Bloquear',
  'admin.unban': 'Desbloquear',
  'admin.resetStats': 'Reiniciar estadísticas',
  'admin.resetConfirm':
    '¿Poner a cero las estadísticas de todos? Esto no se puede deshacer.',

  'overlay.needsHelp': '{name} necesita ayuda',
  'overlay.onMyWay': 'Voy para allá',
  'overlay.dismiss': 'Descartar',
  'overlay.comingToHelp': '{name} viene a ayudarte',
  'overlay.voiceFrom': '🎙 {name} dice:',
  'overlay.alertSent': 'Alerta enviada',
  'overlay.alertFailed': 'Alerta NO enviada',
  'overlay.failNetwork':
    'No hay conexión con el servidor. Comprueba tu conexión y vuelve a pulsar la tecla.',
  'overlay.failWait': 'Tienes que esperar {secs} s antes de enviar otra alerta.',
  'overlay.failWaitNoSecs':
    'Tienes que esperar un poco antes de enviar otra alerta (hasta 60 s).',
  'overlay.failSession': 'Tu sesión ha caducado. Abre VORN ZELK y vuelve a iniciar sesión.',
  'overlay.failDenied':
    'El servidor rechazó la alerta: tu cuenta no tiene acceso. Abre VORN ZELK para ver por qué.',
  'overlay.failOther':
    'El servidor tuvo un problema y no aceptó la alerta. Vuelve a pulsar la tecla.',

  'voice.heading': 'Prueba de voz',
  'voice.hint':
    'Habla en el idioma de la app. El audio se queda en este PC; no se envía nada al servidor.',
  'voice.download': 'Descargar el modelo de voz',
  'voice.modelReady': 'Mensajes de voz listos: mantén pulsado el atajo y habla.',
  'voice.modelMissing':
    'Los mensajes de voz necesitan el modelo de voz ({size} MB). Hasta que se descargue, el atajo solo envía la alerta.',
  'voice.downloading': 'Descargando el modelo de voz...',
  'voice.progress': '{pct}% · {done} / {total} MB',
  'voice.downloadFailed':
    'La descarga falló. Comprueba tu conexión a internet y el espacio libre en disco, y vuelve a intentarlo.',
  'voice.hold': 'Mantén pulsado para hablar',
  'voice.release': 'Grabando... suelta para transcribir',
  'voice.recording': 'Grabando {secs} s (máx. 15 s)',
  'voice.transcribing': 'Transcribiendo...',
  'voice.tooShort': 'Demasiado corto (menos de 0,4 s): se trata como una pulsación normal, sin voz.',
  'voice.noSpeech': 'No se oyó ninguna voz.',
  'voice.times': 'Audio {audio} s · transcripción {tr} s',
  'voice.speakIn': 'Habla en: {lang}',
  'voice.downloadFirst': 'Descarga primero el modelo de voz',
  'voice.micFailed':
    'No se pudo usar el micrófono. Comprueba que está conectado y que VORN ZELK tiene permiso para usarlo.',
  'voice.transcribeFailed': 'No se pudo transcribir la grabación. Vuelve a intentarlo.',
  'voice.modelCheckFailed':
    'No se pudo comprobar el modelo de voz. Cierra VORN ZELK y vuelve a abrirlo.',

  'voiceAlert.recording': 'Grabando mensaje de voz... suelta el atajo para enviarlo.',
  'voiceAlert.transcribing': 'Transcribiendo mensaje de voz...',
  'voiceAlert.sent': 'Mensaje de voz enviado: "{text}"',
  'voiceAlert.filtered': 'No se envió ningún mensaje de voz: no se oyó nada claro.',
  'voiceAlert.noCall': 'Mensaje de voz no enviado: no se pudo enviar la propia alerta.',
  'voiceAlert.micError': 'Micrófono no disponible: la alerta salió, pero sin voz.',
  'voiceAlert.error': 'Mensaje de voz no enviado (la alerta sí salió). {reason}',

  'startup.withWindows': 'Iniciar con Windows',
  'startup.minimized':
    'Iniciar minimizado (solo el icono junto al reloj, cuando lo inicia Windows)',
  'startup.promptTitle': '¿Iniciar VORN ZELK con Windows?',
  'startup.promptText':
    'Recomendado: el atajo de alerta y los avisos funcionarán en cuanto enciendas el PC, sin tener que acordarte de abrir la app. Se iniciará minimizada, como un icono junto al reloj. Puedes cambiarlo más tarde en Configuración.',
  'startup.yes': 'Sí, activar',
  'startup.no': 'Ahora no',
  'startup.error':
    'No se pudo cambiar el inicio con Windows. Vuelve a intentarlo; si sigue fallando, cámbialo en Configuración de Windows > Aplicaciones > Inicio.',
  'startup.disabledByUser':
    'El inicio con Windows se desactivó en la configuración de Windows. Para volver a activarlo, abre Configuración > Aplicaciones > Inicio y activa VORN ZELK.',
  'startup.disabledByPolicy':
    'El inicio con Windows está bloqueado por una directiva en este PC (establecida por su administrador).',
  'startup.openSettings': 'Abrir la configuración de inicio',
  'startup.micHeading': 'Micrófono',

  'update.available': 'Hay una nueva versión disponible: {version}',
  'update.download': 'Descargar',

  'demo.tryWithout': 'Probar sin cuenta (demo)',
  'demo.banner':
    'Modo demo: no se envían alertas reales y nada se conecta al servidor. Pulsa la tecla de alerta o el botón rojo para ver cómo llega una alerta.',
  'demo.exit': 'Salir de la demo',
  'demo.showExample': 'Mostrar una alerta de ejemplo',
  'demo.status':
    'Modo demo: sin conexión. Inicia sesión con Discord para usar las alertas reales.',
  'demo.label': 'DEMO',
  'demo.pilotName': 'Piloto de ejemplo',
  'demo.responded': 'Demo: en uso real, el piloto sabría ahora que vas de camino.',
  'demo.alertSent': 'Alerta enviada (DEMO: no se envió nada)',

  'privacy.link': 'Política de privacidad',

  'install.directPresent':
    'La versión del instalador de VORN ZELK también está instalada en este PC. Desinstálala para que las dos no se peleen por la tecla de alerta.',
  'install.openApps': 'Abrir las aplicaciones instaladas',

  'mic.pending':
    'Todavía no se ha pedido a Windows permiso para el micrófono. Los mensajes de voz lo necesitan; la alerta funciona sin él.',
  'mic.denied_app':
    'VORN ZELK no tiene permiso para usar el micrófono. Las alertas siguen saliendo, pero sin voz. Puedes permitirlo en la configuración de privacidad de Windows.',
  'mic.denied_desktop':
    'Windows no deja que las aplicaciones de escritorio usen el micrófono. Las alertas siguen saliendo, pero sin voz. Activa "Permitir que las aplicaciones de escritorio accedan al micrófono" en la configuración de privacidad de Windows.',
  'mic.disabled_global':
    'El micrófono está desactivado en la configuración de privacidad de Windows. Las alertas siguen saliendo, pero sin voz.',
  'mic.no_device':
    'No se encontró ningún micrófono. Las alertas siguen saliendo, pero sin voz. Conecta un micrófono para enviar mensajes de voz.',
  'mic.openSettings': 'Abrir la configuración de privacidad del micrófono',
  'mic.request': 'Pedir permiso',
  'mic.ready': 'Micrófono listo para los mensajes de voz.',
  'mic.checking': 'Comprobando el micrófono… Si Windows pregunta, permítelo.',

  'error.network': 'No hay conexión con el servidor. Comprueba tu conexión a internet.',
  'error.session': 'Tu sesión ya no es válida. Vuelve a iniciar sesión con Discord.',
  'error.banned': 'Tu cuenta está bloqueada en VORN ZELK. Habla con un admin.',
  'error.denied': 'El servidor no lo permitió para tu cuenta.',
  'error.callClosed': 'Esa llamada ya está cerrada.',
  'error.wait': 'Demasiados intentos en poco tiempo. Espera un momento y vuelve a intentarlo.',
  'error.server':
    'El servidor tiene problemas en este momento. Vuelve a intentarlo dentro de unos minutos.',
  'error.unexpected': 'Algo salió mal. Vuelve a intentarlo en un momento.',
};
