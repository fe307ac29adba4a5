<?php
/**
 * Plugin Name: Kivora local demo site
 * Description: Settings that only make sense for the local demo and test site run by scripts/site. Never install this on a real site.
 *
 * Loaded as a must-use plugin because scripts/site points WPMU_PLUGIN_DIR at
 * this folder; it does nothing unless that configuration defined
 * KIVORA_DEMO_UPLOADS_DIR.
 */

defined( 'ABSPATH' ) || exit;

if ( ! defined( 'KIVORA_DEMO_UPLOADS_DIR' ) ) {
	return;
}

/*
 * Uploads live in the build folder with the rest of the site's data, not in
 * /var/lib/wordpress; the local server's router serves them under
 * /wp-content/uploads.
 */
add_filter(
	'upload_dir',
	function ( $uploads ) {
		$base = rtrim( KIVORA_DEMO_UPLOADS_DIR, '/' );
		$url  = rtrim( WP_CONTENT_URL, '/' ) . '/uploads';
		$uploads['path']    = $base . $uploads['subdir'];
		$uploads['url']     = $url . $uploads['subdir'];
		$uploads['basedir'] = $base;
		$uploads['baseurl'] = $url;
		return $uploads;
	}
);

/*
 * Every test and every reader here comes from 127.0.0.1: WordPress's 15 s
 * per-address comment flood limit would refuse all but the first comment.
 */
add_filter( 'wp_is_comment_flood', '__return_false', PHP_INT_MAX );

/*
 * For the same reason 127.0.0.1 itself is spared the companion plugin's
 * per-address rates; the hostile-client tests come from other loopback
 * addresses (127.0.0.2 and up), which get the defaults a public site has.
 */
add_filter(
	'kivora_throttle_exempt',
	function ( $exempt, $address ) {
		return $exempt || '127.0.0.1' === $address;
	},
	10,
	2
);

/*
 * The machine has no outside network: avatars point at pictures the seed
 * put in the uploads folder instead of Gravatar.
 */
add_filter(
	'pre_get_avatar_data',
	function ( $args, $id_or_email ) {
		$email = '';
		if ( is_numeric( $id_or_email ) ) {
			$user  = get_userdata( (int) $id_or_email );
			$email = $user ? $user->user_email : '';
		} elseif ( $id_or_email instanceof WP_User ) {
			$email = $id_or_email->user_email;
		} elseif ( $id_or_email instanceof WP_Post ) {
			$user  = get_userdata( (int) $id_or_email->post_author );
			$email = $user ? $user->user_email : '';
		} elseif ( $id_or_email instanceof WP_Comment ) {
			$email = $id_or_email->comment_author_email ? $id_or_email->comment_author_email : $id_or_email->comment_author;
		} elseif ( is_string( $id_or_email ) ) {
			$email = $id_or_email;
		}
		$count = (int) get_option( 'kivora_demo_avatar_count', 0 );
		if ( $count > 0 ) {
			$n           = hexdec( substr( md5( strtolower( trim( $email ) ) ), 0, 6 ) ) % $count;
			$uploads     = wp_upload_dir( null, false );
			$args['url'] = $uploads['baseurl'] . '/kivora-demo/avatar-' . $n . '.png';
			$args['found_avatar'] = true;
		}
		return $args;
	},
	10,
	2
);

/*
 * Article bodies hold absolute addresses of uploaded pictures, written when
 * the site was seeded; when the site runs on another port, point them at the
 * current address.
 */
add_filter(
	'the_content',
	function ( $content ) {
		$seeded = (string) get_option( 'kivora_demo_origin', '' );
		$here   = untrailingslashit( home_url() );
		if ( '' !== $seeded && $seeded !== $here ) {
			$content = str_replace( $seeded . '/', $here . '/', $content );
		}
		return $content;
	},
	1
);

/*
 * Stand-ins for a site's anti-spam plugins, so that the tests can show the
 * reader's registration and guest comments going through WordPress's own
 * hooks: a user name starting "spam_bot" is refused where CAPTCHA plugins
 * refuse, and a guest comment holding "spam-marker" where anti-spam
 * plugins stop a comment.
 */
add_filter(
	'registration_errors',
	function ( $errors, $login ) {
		if ( 0 === strpos( (string) $login, 'spam_bot' ) ) {
			$errors->add( 'kivora_demo_spam', 'رفض مرشح الرسائل المزعجة هذا التسجيل.' );
		}
		return $errors;
	},
	10,
	2
);
add_filter(
	'preprocess_comment',
	function ( $data ) {
		if ( false !== strpos( (string) ( $data['comment_content'] ?? '' ), 'spam-marker' ) ) {
			wp_die( 'رفض مرشح الرسائل المزعجة هذا التعليق.', '', array( 'response' => 403 ) );
		}
		return $data;
	}
);
