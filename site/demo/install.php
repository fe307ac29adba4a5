<?php
/**
 * Installs WordPress into the empty demo database and activates the
 * companion plugin. Run once by scripts/site, before seed.php; a second run
 * does nothing.
 */

require __DIR__ . '/bootstrap.php';
$kivora_users = require __DIR__ . '/users.php';

define( 'WP_INSTALLING', true );
require '/usr/share/wordpress/wp-load.php';

if ( is_blog_installed() ) {
	echo "install: WordPress is already installed\n";
	exit( 0 );
}

// No mail goes out from this machine.
function wp_new_blog_notification() {}

// wp_install() would probe pretty permalinks with HTTP requests to a server
// that is not running yet; the structure is set below instead.
add_filter(
	'pre_option_permalink_structure',
	function () {
		return '/%postname%/';
	}
);

require_once ABSPATH . 'wp-admin/includes/upgrade.php';
require_once ABSPATH . 'wp-admin/includes/plugin.php';

$admin  = $kivora_users['admin'];
$result = wp_install( 'أخبار كيفورا', $admin['login'], $admin['email'], true, '', $admin['password'], 'ar' );
if ( empty( $result['user_id'] ) ) {
	kivora_demo_fail( 'install: wp_install failed' );
}

remove_all_filters( 'pre_option_permalink_structure' );
update_option( 'permalink_structure', '/%postname%/' );
delete_option( 'rewrite_rules' );

$options = array(
	'blogdescription'             => 'أخبار محلية وعالمية على مدار الساعة',
	'timezone_string'             => 'Asia/Riyadh',
	'gmt_offset'                  => '',
	'date_format'                 => 'j F Y',
	'time_format'                 => 'g:i a',
	'start_of_week'               => 6,
	'posts_per_page'              => 12,
	// Readers register from the app.
	'users_can_register'          => 1,
	'default_role'                => 'subscriber',
	// The app lets guests leave the e-mail out, and shows a new comment at once.
	'require_name_email'          => 0,
	'comment_moderation'          => 0,
	'comment_previously_approved' => 0,
	'close_comments_for_old_posts' => 0,
	'thread_comments'             => 0,
	'show_avatars'                => 1,
	'uploads_use_yearmonth_folders' => 1,
);
foreach ( $options as $name => $value ) {
	update_option( $name, $value );
}

$activated = activate_plugin( 'kivora-companion/kivora-companion.php' );
if ( is_wp_error( $activated ) ) {
	kivora_demo_fail( 'install: cannot activate the companion plugin: ' . $activated->get_error_message() );
}

echo "install: done\n";
