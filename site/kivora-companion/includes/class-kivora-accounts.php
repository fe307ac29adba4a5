<?php
/**
 * Sign-in and registration for the reader: POST /kivora/v1/login and
 * /kivora/v1/register. Both answer
 *   {"user": <the user as /wp/v2/users/me?context=edit gives it>,
 *    "app_password": <a new application password>}
 * and the reader authenticates every later request with that application
 * password (HTTP Basic), never with the account password, which it does not
 * keep. No password, given or issued, is ever written to a log.
 */

defined( 'ABSPATH' ) || exit;

final class Kivora_Accounts {

	const NS = 'kivora/v1';

	/** Marks the application passwords issued to the reader. */
	const APP_ID = '5b0e7d2c-8f41-4c3a-9e6b-2a7d4f1c9b80';
	const APP_NAME = 'Kivora';

	/**
	 * Each sign-in issues a password, and WordPress checks a Basic request
	 * against every password of the user in turn; keep that list short.
	 */
	const KEEP_PASSWORDS = 10;

	const MIN_PASSWORD_LENGTH = 8;

	/** Longest display name, in characters. */
	const MAX_NAME_LENGTH = 50;

	public static function init() {
		add_action( 'rest_api_init', array( __CLASS__, 'routes' ) );
	}

	public static function routes() {
		register_rest_route(
			self::NS,
			'/login',
			array(
				'methods'             => 'POST',
				'callback'            => array( __CLASS__, 'login' ),
				'permission_callback' => '__return_true',
			)
		);
		register_rest_route(
			self::NS,
			'/register',
			array(
				'methods'             => 'POST',
				'callback'            => array( __CLASS__, 'register' ),
				'permission_callback' => '__return_true',
			)
		);
	}

	public static function login( WP_REST_Request $request ) {
		$login    = self::text_param( $request, 'username' );
		$password = self::raw_param( $request, 'password' );
		if ( '' === trim( $login ) || '' === $password ) {
			return Kivora_Messages::error( 'kivora_missing_credentials', 'أدخل اسم المستخدم أو البريد وكلمة المرور.', 400 );
		}
		if ( ! wp_is_application_passwords_available() ) {
			return Kivora_Messages::error( 'kivora_app_passwords_unavailable', 'تسجيل الدخول من التطبيق غير متاح على هذا الموقع.', 403 );
		}

		if ( Kivora_Throttle::exceeded( 'login_failures' ) ) {
			return Kivora_Throttle::refusal( 'login_failures' );
		}

		// Only the account password signs in here: an application password
		// must not be traded for a fresh one.
		$had_app_filter = remove_filter( 'authenticate', 'wp_authenticate_application_password', 20 );
		// wp_authenticate() accepts a user name or an e-mail address and runs
		// the site's own "authenticate" hooks (lock-outs, two-factor...).
		$user = wp_authenticate( trim( $login ), $password );
		if ( $had_app_filter ) {
			add_filter( 'authenticate', 'wp_authenticate_application_password', 20, 3 );
		}

		if ( ! $user instanceof WP_User ) {
			Kivora_Throttle::hit( 'login_failures' );
			// One message whatever was wrong, so that the answer does not tell
			// which accounts exist.
			return Kivora_Messages::error( 'kivora_invalid_login', 'اسم المستخدم أو كلمة المرور غير صحيحة.', 401 );
		}
		$refused = self::refused_role( $user->roles );
		if ( $refused ) {
			return $refused;
		}
		/** WordPress's own sign-in action, for the site's audit and security plugins. */
		do_action( 'wp_login', $user->user_login, $user );
		return self::signed_in( $user, 200 );
	}

	public static function register( WP_REST_Request $request ) {
		if ( ! get_option( 'users_can_register' ) ) {
			return Kivora_Messages::error( 'kivora_registration_closed', 'التسجيل في الموقع مغلق حاليًا.', 403 );
		}
		if ( ! wp_is_application_passwords_available() ) {
			return Kivora_Messages::error( 'kivora_app_passwords_unavailable', 'تسجيل الدخول من التطبيق غير متاح على هذا الموقع.', 403 );
		}

		if ( Kivora_Throttle::exceeded( 'registrations' ) ) {
			return Kivora_Throttle::refusal( 'registrations' );
		}
		$role = get_option( 'default_role' ) ? get_option( 'default_role' ) : 'subscriber';
		if ( 'subscriber' !== $role ) {
			// The reader creates readers, whatever the site's default role.
			$role = 'subscriber';
		}
		$refused = self::refused_role( array( $role ) );
		if ( $refused ) {
			return $refused;
		}

		$username = trim( self::text_param( $request, 'username' ) );
		$email    = trim( self::text_param( $request, 'email' ) );
		$password = self::raw_param( $request, 'password' );
		$name     = trim( self::text_param( $request, 'name' ) );

		$invalid = self::check_registration( $username, $email, $password );
		if ( $invalid ) {
			return $invalid;
		}
		if ( mb_strlen( $name ) > self::MAX_NAME_LENGTH ) {
			return Kivora_Messages::error( 'kivora_invalid_name', 'الاسم الظاهر طويل جدًا: خمسون حرفًا على الأكثر.', 400 );
		}
		// Application passwords must be available to the account before it
		// exists: WordPress's own check needs a stored user, so its filter is
		// asked about the account to be.
		$probe        = new WP_User();
		$probe->ID    = 0;
		$probe->roles = array( $role );
		$probe->user_login = $username;
		$probe->user_email = $email;
		if ( ! apply_filters( 'wp_is_application_passwords_available_for_user', true, $probe ) ) {
			return Kivora_Messages::error( 'kivora_app_passwords_unavailable', 'تسجيل الدخول من التطبيق غير متاح لهذا الحساب.', 403 );
		}

		// WordPress's own registration checks, where the site's anti-spam
		// and CAPTCHA plugins refuse a registration.
		$errors = new WP_Error();
		do_action( 'register_post', $username, $email, $errors );
		$errors = apply_filters( 'registration_errors', $errors, $username, $email );
		if ( is_wp_error( $errors ) && $errors->has_errors() ) {
			Kivora_Throttle::hit( 'registrations' );
			$message = wp_strip_all_tags( $errors->get_error_message() );
			return Kivora_Messages::error( 'kivora_registration_refused', '' !== trim( $message ) ? $message : 'رفض الموقع إنشاء الحساب.', 400 );
		}
		Kivora_Throttle::hit( 'registrations' );

		$display = '' !== $name ? sanitize_text_field( $name ) : $username;
		$user_id = wp_insert_user(
			array(
				'user_login'   => $username,
				'user_email'   => $email,
				'user_pass'    => $password,
				'display_name' => $display,
				'nickname'     => $display,
				'role'         => $role,
			)
		);
		if ( is_wp_error( $user_id ) ) {
			switch ( $user_id->get_error_code() ) {
				case 'existing_user_login':
					return Kivora_Messages::error( 'kivora_username_taken', 'اسم المستخدم مستخدم من قبل. اختر اسمًا آخر.', 400 );
				case 'existing_user_email':
					return Kivora_Messages::error( 'kivora_email_taken', 'هذا البريد الإلكتروني مسجّل من قبل.', 400 );
				default:
					return Kivora_Messages::error( 'kivora_registration_failed', 'تعذّر إنشاء الحساب. حاول مرة أخرى.', 400 );
			}
		}

		/** WordPress's own action after a registration (notifications, plugins). */
		do_action( 'register_new_user', $user_id );
		/** Fires after the reader created an account. */
		do_action( 'kivora_user_registered', $user_id );

		return self::signed_in( get_userdata( $user_id ), 201 );
	}

	/**
	 * A refusal when one of the roles may not sign in from the reader: the
	 * filter "kivora_refused_roles" names such roles (none by default).
	 */
	private static function refused_role( $roles ) {
		$refused = array_map( 'strval', (array) apply_filters( 'kivora_refused_roles', array() ) );
		if ( array_intersect( (array) $roles, $refused ) ) {
			return Kivora_Messages::error( 'kivora_role_refused', 'لا يسمح الموقع لهذا النوع من الحسابات بتسجيل الدخول من التطبيق. استخدم الموقع نفسه.', 403 );
		}
		return null;
	}

	/** The first problem of a registration, as an error; null when it may go ahead. */
	private static function check_registration( $username, $email, $password ) {
		if ( '' === $username ) {
			return Kivora_Messages::error( 'kivora_username_required', 'اسم المستخدم مطلوب.', 400 );
		}
		// Same rule as the site's own registration form: Latin letters,
		// digits and " _ . - @".
		if ( ! validate_username( $username ) || sanitize_user( $username, true ) !== $username ) {
			return Kivora_Messages::error( 'kivora_invalid_username', 'اسم المستخدم غير صالح: استخدم حروفًا لاتينية وأرقامًا فقط.', 400 );
		}
		if ( mb_strlen( $username ) > 60 ) {
			return Kivora_Messages::error( 'kivora_invalid_username', 'اسم المستخدم طويل جدًا.', 400 );
		}
		$illegal = array_map( 'strtolower', (array) apply_filters( 'illegal_user_logins', array() ) );
		if ( in_array( strtolower( $username ), $illegal, true ) ) {
			return Kivora_Messages::error( 'kivora_invalid_username', 'اسم المستخدم هذا غير مسموح به.', 400 );
		}
		if ( username_exists( $username ) ) {
			return Kivora_Messages::error( 'kivora_username_taken', 'اسم المستخدم مستخدم من قبل. اختر اسمًا آخر.', 400 );
		}
		if ( '' === $email || ! is_email( $email ) ) {
			return Kivora_Messages::error( 'kivora_invalid_email', 'البريد الإلكتروني غير صالح.', 400 );
		}
		if ( email_exists( $email ) ) {
			return Kivora_Messages::error( 'kivora_email_taken', 'هذا البريد الإلكتروني مسجّل من قبل.', 400 );
		}
		if ( mb_strlen( $password ) < self::MIN_PASSWORD_LENGTH ) {
			return Kivora_Messages::error( 'kivora_weak_password', 'كلمة المرور قصيرة جدًا: ثمانية أحرف على الأقل.', 400 );
		}
		// WordPress trims the password when signing in, and its own forms
		// refuse backslashes: such a password could never be used again.
		if ( trim( $password ) !== $password ) {
			return Kivora_Messages::error( 'kivora_invalid_password', 'لا يجوز أن تبدأ كلمة المرور أو تنتهي بمسافة.', 400 );
		}
		if ( false !== strpos( $password, '\\' ) ) {
			return Kivora_Messages::error( 'kivora_invalid_password', 'لا يجوز أن تحتوي كلمة المرور على الشرطة المائلة العكسية "\\".', 400 );
		}
		return null;
	}

	/** Issues an application password and answers with the user and that password. */
	private static function signed_in( WP_User $user, $status ) {
		if ( ! wp_is_application_passwords_available_for_user( $user ) ) {
			return Kivora_Messages::error( 'kivora_app_passwords_unavailable', 'تسجيل الدخول من التطبيق غير متاح لهذا الحساب.', 403 );
		}
		self::prune_passwords( $user->ID, self::KEEP_PASSWORDS - 1 );

		$created = WP_Application_Passwords::create_new_application_password(
			$user->ID,
			array(
				'name'   => self::password_name( $user->ID ),
				'app_id' => self::APP_ID,
			)
		);
		if ( is_wp_error( $created ) ) {
			return Kivora_Messages::error( 'kivora_app_password_failed', 'تعذّر إصدار كلمة مرور للتطبيق. حاول مرة أخرى.', 500 );
		}

		$response = rest_ensure_response(
			array(
				'user'         => self::user_object( $user ),
				'app_password' => $created[0],
			)
		);
		$response->set_status( $status );
		// The answer holds a credential: no cache may keep it.
		$response->header( 'Cache-Control', 'no-store, private' );
		return $response;
	}

	/** The user exactly as GET /wp/v2/users/me?context=edit shows it to that user. */
	private static function user_object( WP_User $user ) {
		$previous = get_current_user_id();
		wp_set_current_user( $user->ID );
		$controller = new WP_REST_Users_Controller();
		$request    = new WP_REST_Request( 'GET', '/wp/v2/users/me' );
		$request->set_param( 'context', 'edit' );
		$data = $controller->prepare_item_for_response( $user, $request )->get_data();
		wp_set_current_user( $previous );
		return $data;
	}

	/** WordPress wants a distinct name for each application password of a user. */
	private static function password_name( $user_id ) {
		$name = self::APP_NAME . ' ' . wp_date( 'Y-m-d H:i' );
		while ( WP_Application_Passwords::application_name_exists_for_user( $user_id, $name ) ) {
			$name = self::APP_NAME . ' ' . wp_date( 'Y-m-d H:i' ) . ' ' . wp_generate_password( 4, false );
		}
		return $name;
	}

	/**
	 * Keeps the newest $keep passwords issued to the reader; other
	 * applications' are left alone. WordPress appends new passwords, so the
	 * stored order is the order of issue (several may share a second).
	 */
	private static function prune_passwords( $user_id, $keep ) {
		$ours = array_values(
			array_filter(
				WP_Application_Passwords::get_user_application_passwords( $user_id ),
				function ( $item ) {
					return isset( $item['app_id'] ) && self::APP_ID === $item['app_id'];
				}
			)
		);
		$excess = count( $ours ) - max( 0, $keep );
		for ( $i = 0; $i < $excess; $i++ ) {
			WP_Application_Passwords::delete_application_password( $user_id, $ours[ $i ]['uuid'] );
		}
	}

	/** A text parameter (JSON body or form), '' when absent or not a scalar. */
	private static function text_param( WP_REST_Request $request, $key ) {
		$value = $request->get_param( $key );
		return is_scalar( $value ) ? (string) $value : '';
	}

	/** Passwords are taken exactly as sent. */
	private static function raw_param( WP_REST_Request $request, $key ) {
		$value = $request->get_param( $key );
		return is_string( $value ) ? $value : '';
	}
}
