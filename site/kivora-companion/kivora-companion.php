<?php
/**
 * Plugin Name:       Kivora Companion
 * Description:       What the Kivora desktop reader needs from this site: image sizes for its cards, view/reaction/share counters, sign-in and registration with application passwords, guest comments over REST and Arabic speech of short texts.
 * Version:           1.0.0
 * Requires at least: 6.1
 * Requires PHP:      8.0
 * Author:            Kivora
 * License:           GPL-2.0-or-later
 * Text Domain:       kivora-companion
 */

defined( 'ABSPATH' ) || exit;

define( 'KIVORA_COMPANION_VERSION', '1.0.0' );
define( 'KIVORA_COMPANION_DIR', __DIR__ );

require_once __DIR__ . '/includes/class-kivora-messages.php';
require_once __DIR__ . '/includes/class-kivora-settings.php';
require_once __DIR__ . '/includes/class-kivora-throttle.php';
require_once __DIR__ . '/includes/class-kivora-store.php';
require_once __DIR__ . '/includes/class-kivora-segments.php';
require_once __DIR__ . '/includes/class-kivora-comments.php';
require_once __DIR__ . '/includes/class-kivora-post-data.php';
require_once __DIR__ . '/includes/class-kivora-counters.php';
require_once __DIR__ . '/includes/class-kivora-accounts.php';
require_once __DIR__ . '/includes/class-kivora-speech.php';
require_once __DIR__ . '/includes/class-kivora-cache.php';

Kivora_Messages::init();
Kivora_Store::init();
Kivora_Segments::init();
Kivora_Comments::init();
Kivora_Post_Data::init();
Kivora_Counters::init();
Kivora_Accounts::init();
Kivora_Speech::init();
Kivora_Cache::init();

register_activation_hook(
	__FILE__,
	function () {
		Kivora_Speech::prepare_cache_dir();
		Kivora_Store::install();
		Kivora_Segments::schedule_backfill();
	}
);
